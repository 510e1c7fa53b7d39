// The product website build setting as the splash reads it.
#include "splash/website.h"

#include <gtest/gtest.h>

namespace dx::splash {
namespace {

// A row with valid set to false needs only its text: the loop goes on before the remaining fields
// are compared, so their values there are fillers.
TEST(WebsiteAddress, ReadsSchemeHostAndOptionalPort) {
    struct Case {
        const wchar_t* text;
        bool valid;
        bool secure;
        const wchar_t* host;
        unsigned port;
    };
    // Without a port https gives 443, and a trailing slash makes no difference. 65536 is one more
    // than a 16-bit port can hold, and 0 is refused as well.
    for (const Case c : {
             Case{L"https://dorvex.example", true, true, L"dorvex.example", 443},
             Case{L"https://dorvex.example/", true, true, L"dorvex.example", 443},
             Case{L"https://localhost:8443", true, true, L"localhost", 8443},
             Case{L"http://127.0.0.1:8080", true, false, L"127.0.0.1", 8080},
             Case{L"https://dorvex.example/yama", false, false, L"",
                  0},  // a path is not a base address
             Case{L"https://user@dorvex.example", false, false, L"", 0},
             Case{L"https://dorvex.example:0", false, false, L"", 0},
             Case{L"https://dorvex.example:65536", false, false, L"", 0},
             Case{L"https://dorvex.example:44a", false, false, L"", 0},
             Case{L"https://:443", false, false, L"", 0},
             Case{L"ftp://dorvex.example", false, false, L"", 0},
             Case{L"dorvex.example", false, false, L"", 0},
         }) {
        const std::optional<WebsiteAddress> address = parseWebsiteAddress(c.text);
        // A wrong row ends the whole test here, so the rows after it are not run. The wide text is
        // converted because the message stream takes narrow characters.
        ASSERT_EQ(address.has_value(), c.valid) << testing::PrintToString(std::wstring(c.text));
        if (!address)
            continue;
        EXPECT_EQ(address->secure, c.secure);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(WebsiteAddress, PatchPageIsTheGamePageOfTheSameSite) {
    // The base is given with a trailing slash to show that the page address still has a single
    // slash before the game's name.
    EXPECT_EQ(patchPageAddress(*parseWebsiteAddress(L"https://localhost:8443/")),
              L"https://localhost:8443/call-of-duty-modern-warfare-2019");
    ASSERT_TRUE(productWebsite().has_value()) << "the DORVEX_WEBSITE build setting does not parse";
}

}  // namespace
}  // namespace dx::splash
