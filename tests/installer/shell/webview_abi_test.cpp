/*
 * Pins the interface identifiers in the installer's web-view declarations to literal text, so that
 * one wrong digit fails here by interface name. A table pairs each identifier with its expected
 * text, and a formatter turns the binary GUID into the same form before the two are compared.
 */
#include "installer/shell/webview_abi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace dx {
namespace {

// Gives the upper-case form without braces, so the expected strings must be written that way too.
// The first two bytes of Data4 make the fourth group and the other six the fifth.
std::string guidText(const GUID& id) {
    // 32 digits, 4 hyphens and the terminator take 37 characters.
    char text[40];
    // The zero padding keeps leading zeros: without it a last group such as 0FCC2E5BC7F1 would
    // lose its first digit.
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

// Each identifier as the runtime's SDK header publishes it, in its text form: a runtime asks our
// handlers for exactly these, and answers only these for the interfaces we ask it for.
TEST(WebViewAbiTest, IdentifiersAreThePublishedOnes) {
    const struct {
        const char* interfaceName;
        const GUID& id;
        const char* published;
    } cases[] = {
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         webview::kIidEnvironmentCompleted, "4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D"},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
         webview::kIidControllerCompleted, "6C4819F3-C9B7-4260-8127-C9F5BDE7F68C"},
        {"ICoreWebView2WebMessageReceivedEventHandler", webview::kIidWebMessageReceived,
         "57213F19-00E6-49FA-8E07-898EA01ECBD2"},
        {"ICoreWebView2WebResourceRequestedEventHandler", webview::kIidResourceRequested,
         "AB00B74C-15F1-4646-80E8-E76341D25D71"},
        {"ICoreWebView2Controller2", webview::kIidController2,
         "C979903E-D4CA-4228-92EB-47EE3FA96EAB"},
        {"ICoreWebView2NavigationCompletedEventHandler", webview::kIidNavigationCompleted,
         "D33A35BF-1C49-4F98-93AB-006E0533FE1C"},
        {"ICoreWebView2ProcessFailedEventHandler", webview::kIidProcessFailed,
         "79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1"},
        {"ICoreWebView2Settings3", webview::kIidSettings3, "FDB5AB74-AF33-4854-84F0-0A631DEB5EBA"},
        {"ICoreWebView2Environment", webview::kIidEnvironment,
         "B96D755E-0319-4E92-A296-23436F46A1FC"},
    };
    // EXPECT rather than ASSERT, so one mismatch does not hide those after it.
    for (const auto& c : cases)
        EXPECT_EQ(guidText(c.id), c.published) << c.interfaceName;
}

}  // namespace
}  // namespace dx
