/*
 * Checks how an installed web-view runtime is chosen: first the version rule alone, then the whole
 * search. The search runs against real registry values that point into a temporary directory of
 * fake version folders, so a case is decided by the folder's version, the library inside it and
 * the key that names it.
 */
#include "installer/shell/webview_runtime.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/registry_value.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

TEST(WebViewRuntimeTest, VersionGate) {
    const struct {
        const char* version;
        bool usable;
    } cases[] = {
        {"86.0.616.0", true},       {"120.0.2210.91", true},
        {"86.1.0.0", true},         {"86.0.615.99", false},
        {"85.9.999.0", false},      {"120.0.2210", false},
        {"120.0.2210.91.1", false}, {"", false},
        {"1a.0.0.0", false},        {"120..2210.91", false},
        {"Application", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUsableWebViewVersion(c.version), c.usable) << c.version;
}

// The registry values under the machine's 32-bit view and the user's key, in turn.
TEST(WebViewRuntimeTest, FindsTheRuntimeMachineWideFirstThenPerUser) {
    test::TempDir dir;
    // The 85 folder has its library too, so only its version can rule it out.
    for (const char* version : {"120.0.2210.91", "121.0.2277.83", "85.0.564.68"})
        dir.write(std::string(version) + "/EBWebView/x64/EmbeddedBrowserWebView.dll", "MZ");
    dir.write("122.0.2365.52/EBWebView/x86/EmbeddedBrowserWebView.dll", "MZ");  // wrong arch
    // The path is compared as text, so it is built with backslashes although the files were
    // written with forward slashes.
    const auto dll = [&](const char* version) {
        return dir.str(std::string(version) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    };
    const struct {
        const char* name;
        std::optional<std::string> machine;  // EBWebView value under HKLM, when set
        std::optional<std::string> user;     // under HKCU
        std::optional<std::string> found;    // the client library found
    } cases[] = {
        {"none", {}, {}, {}},
        {"machine", dir.str("120.0.2210.91"), {}, dll("120.0.2210.91")},
        {"user", {}, dir.str("121.0.2277.83"), dll("121.0.2277.83")},
        {"both: machine wins", dir.str("120.0.2210.91"), dir.str("121.0.2277.83"),
         dll("120.0.2210.91")},
        {"machine too old", dir.str("85.0.564.68"), dir.str("121.0.2277.83"), dll("121.0.2277.83")},
        {"machine without the x64 library", dir.str("122.0.2365.52"), {}, {}},
        {"machine folder missing", dir.str("123.0.2420.65"), dir.str("121.0.2277.83"),
         dll("121.0.2277.83")},
        {"quoted, with a trailing separator",
         "\"" + dir.str("120.0.2210.91") + "\\\"",
         {},
         dll("120.0.2210.91")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that both are destroyed before the next case sets its own
        // values.
        std::optional<test::ScopedRegistryValue> machine;
        std::optional<test::ScopedRegistryValue> user;
        if (c.machine)
            machine.emplace(HKEY_LOCAL_MACHINE, std::string(kWebViewClientStateMachine),
                            "EBWebView", *c.machine);
        if (c.user)
            user.emplace(HKEY_CURRENT_USER, std::string(kWebViewClientStateUser), "EBWebView",
                         *c.user);
        const std::optional<WebViewRuntime> runtime = findWebViewRuntime();
        // Stops the test on a mismatch, which makes it sound to dereference c.found below whenever
        // a runtime was found.
        ASSERT_EQ(runtime.has_value(), c.found.has_value());
        if (runtime) {
            EXPECT_EQ(runtime->clientDll, *c.found);
        }
    }
}

}  // namespace
}  // namespace dx
