// The splash's HTTPS fetch against a local stand-in of the website (update_server.py, started by
// a ctest fixture) named localhost, with a test CA trusted only inside the private Wine prefix.
// The CA is trusted before and removed after these tests; a connection the CA does not vouch for
// fails like any other TLS failure (not tested here: the chain engine's trust is per process).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "splash/update_check.h"
#include "splash/update_offer.h"
#include "tests/support/website_server.h"

#ifndef SPLASH_SERVER_DIR
#error "SPLASH_SERVER_DIR must name the update server's folder (set by the build)"
#endif

namespace dx::splash {
namespace {

// A file of the server's folder.
std::string serverFile(std::string_view name) {
    return test::websiteServerFile(SPLASH_SERVER_DIR, name);
}

// The server's test CA is trusted in this prefix by the fixture (dx-trust-test-ca) before these
// tests run.
class UpdateFetch : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string port = serverFile("port");
        ASSERT_FALSE(port.empty()) << "the update server fixture did not run";
        port_ = static_cast<unsigned>(std::stoul(port));
    }

    static WebsiteAddress website() {
        WebsiteAddress address;
        address.secure = true;
        address.host = L"localhost";
        address.port = port_;
        address.base = L"https://localhost:" + std::to_wstring(port_);
        return address;
    }

    static inline unsigned port_ = 0;
};

TEST_F(UpdateFetch, ReadsTheBodyOfAnOkAnswerAndSendsOnlyWhatTheSplashSends) {
    EXPECT_EQ(fetchUpdateDocument(website(), "ok"),
              R"({"slug": "call-of-duty-modern-warfare-2019"})");

    const std::string echo = fetchUpdateDocument(website(), "echo");
    ASSERT_FALSE(echo.empty());
    const auto request = nlohmann::json::parse(echo);
    EXPECT_EQ(request["path"],
              "/api/v1/patches/call-of-duty-modern-warfare-2019/update?current_version=echo");
    EXPECT_EQ(request["headers"]["User-Agent"], "Dorvex-Loader/1.1.1");
    EXPECT_FALSE(request["headers"].contains("Cookie"));
    EXPECT_FALSE(request["headers"].contains("Authorization"));
}

TEST_F(UpdateFetch, RedirectsAndOtherStatusesGiveNoBody) {
    for (const char* version : {"moved301", "found302", "missing"})
        EXPECT_EQ(fetchUpdateDocument(website(), version), "") << version;
}

TEST_F(UpdateFetch, ReadsSixtyFourKibibytesAndRefusesOneByteMore) {
    EXPECT_EQ(fetchUpdateDocument(website(), "exact").size(), 65536u);
    EXPECT_EQ(fetchUpdateDocument(website(), "over"), "");
}

TEST_F(UpdateFetch, ABodyTrickledPastTheDeadlineGivesNoBody) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetchUpdateDocument(website(), "slow"), "");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The deadline is tested between reads, and one read can wait up to the receive time-out.
    EXPECT_GE(took.count(), 1900);
    EXPECT_LT(took.count(), 4500);
}

}  // namespace
}  // namespace dx::splash
