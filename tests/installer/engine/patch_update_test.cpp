// The update client against a local stand-in of the product website (patch_update_server.py,
// started by a ctest fixture): plain HTTP on 127.0.0.1, and HTTPS for the name localhost with a
// test CA that the fixture trusts in the private Wine prefix only. The server chooses its answer
// by the slug of the request and records every request it gets.
#include "installer/engine/patch_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/website_server.h"

#ifndef PATCH_UPDATE_SERVER_DIR
#error "PATCH_UPDATE_SERVER_DIR must name the update server's folder (set by the build)"
#endif

namespace dx {
namespace {

// A file of the server's folder.
std::string serverFile(std::string_view name) {
    return test::websiteServerFile(PATCH_UPDATE_SERVER_DIR, name);
}

// The requests the server got whose path contains `marker`.
std::vector<Json> requestsWith(std::string_view marker) {
    // Searches the whole request log, which covers every test that has run against this server. A
    // marker therefore has to be unique to its test, or the counts would include another test's
    // requests.
    std::vector<Json> found;
    std::istringstream lines(serverFile("requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        Json request = Json::parse(line);
        // The match is on the raw path as sent, still escaped and with its query, so a marker has
        // to be written in that form.
        if (request["path"].get<std::string>().find(marker) != std::string::npos)
            found.push_back(std::move(request));
    }
    return found;
}

// Sets just what the update check is tried with here. An empty productId leads to the patch
// endpoint, and one that is set leads to the product listing of the game.
GameManifest profile(std::string slug, std::string version, std::string productId = "") {
    GameManifest manifest;
    manifest.updateSlug = std::move(slug);
    manifest.version = std::move(version);
    manifest.productId = std::move(productId);
    return manifest;
}

// What a case expects: an update, no information, or an error with this exact text.
struct Expected {
    enum Kind { kUpdate, kNone, kError } kind;
    std::string text;  // the latest version, or the error text
    bool hasUpdate = false;
};
Expected update(std::string latest, bool hasUpdate) {
    return {Expected::kUpdate, std::move(latest), hasUpdate};
}
// Shares its name with the enumerator, which is reached as Expected::kNone, so a bare kNone in the
// tests means this whole value.
const Expected kNone{Expected::kNone, "", false};
Expected error(std::string text) {
    return {Expected::kError, std::move(text), false};
}

// Two levels are told apart: the Result says whether the check worked, the optional inside it
// whether there was anything to report. A fatal assertion leaves this function but not the caller,
// so a table of cases runs on to its end.
void expectOutcome(const Result<std::optional<PatchUpdate>>& result, const Expected& expected,
                   const std::string& label) {
    SCOPED_TRACE(label);
    switch (expected.kind) {
        case Expected::kUpdate:
            ASSERT_TRUE(result.has_value()) << result.error().text();
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ((*result)->LatestVersion, expected.text);
            EXPECT_EQ((*result)->HasUpdate, expected.hasUpdate);
            break;
        case Expected::kNone:
            ASSERT_TRUE(result.has_value()) << result.error().text();
            // The streamed text is evaluated only when the check fails, which is exactly when an
            // update is there to be read.
            EXPECT_FALSE(result->has_value()) << (*result)->LatestVersion;
            break;
        case Expected::kError:
            ASSERT_FALSE(result.has_value())
                << (*result ? "update " + (*result)->LatestVersion : "no information");
            EXPECT_EQ(result.error().text(), expected.text);
            break;
    }
}

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a slow request cannot bend
// the limits checked below.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class PatchUpdateCheck : public testing::Test {
  protected:
    // Runs once, before any fixture object exists, which is why the addresses are static. A
    // missing port file is reported here as a server that did not run, rather than as a connection
    // error in every test.
    static void SetUpTestSuite() {
        const std::string port = serverFile("port");
        ASSERT_FALSE(port.empty()) << "the update server fixture did not run";
        base_ = "http://127.0.0.1:" + port;
        secureBase_ = "https://localhost:" + serverFile("tls_port");
        // Same server and port as secureBase_, but by address, so the name in the certificate is
        // the one thing that differs.
        secureByAddress_ = "https://127.0.0.1:" + serverFile("tls_port");
    }

    // Uses the plain HTTP address and the fixture's own client. Tests that need another address or
    // client call checkPatchUpdate directly.
    Result<std::optional<PatchUpdate>> check(const GameManifest& manifest,
                                             std::stop_token stop = {}) {
        return checkPatchUpdate(stop, client_, base_, manifest);
    }

    static inline std::string base_;
    static inline std::string secureBase_;
    static inline std::string secureByAddress_;
    // Not static, and gtest builds a new fixture for each test, so requests share a client within
    // one test but not between tests.
    HttpClient client_;
};

TEST_F(PatchUpdateCheck, PatchEndpointAnswers) {
    const std::string invalid = "yama sürümü yanıtı geçersiz";
    struct Case {
        const char* slug;
        Expected expected;
    };
    // Every case carries v1.0.10. The version cases mark the limit: "1" with 31 zeros is 32
    // characters and accepted, 33 are refused. The names ending in "-false" expect that refusal as
    // well, so a bad version is not excused by there being no update. A flag that contradicts the
    // versions makes the whole answer invalid.
    for (const Case& c : {
             Case{"valid-update", update("v1.0.11", true)},
             Case{"up-to-date", update("v1.0.10", false)},
             Case{"longest-version", update("1" + std::string(31, '0'), true)},
             Case{"mixed-case-keys", update("2.0", true)},
             Case{"exact-key-wins", update("v1.0.11", true)},
             Case{"at-limit", update("v1.0.11", true)},
             Case{"not-published", kNone},
             Case{"unknown-slug", kNone},
             Case{"server-error", error("yama sürümü sorgusu: HTTP 500")},
             Case{"moved", error("yama sürümü sorgusu: HTTP 302")},
             Case{"over-limit", error(invalid)},
             Case{"body-70000", error(invalid)},
             Case{"not-json", error(invalid)},
             Case{"not-an-object", error(invalid)},
             Case{"true-but-up-to-date", error(invalid)},
             Case{"false-but-available", error(invalid)},
             Case{"missing-has-update", error(invalid)},
             Case{"null-has-update", error(invalid)},
             Case{"text-has-update", error(invalid)},
             Case{"blank-in-version", error(invalid)},
             Case{"blank-in-version-false", error(invalid)},
             Case{"underscore-in-version", error(invalid)},
             Case{"underscore-in-version-false", error(invalid)},
             Case{"version-of-33", error(invalid)},
             Case{"version-of-33-false", error(invalid)},
             Case{"empty-version", error(invalid)},
             Case{"slug-in-other-case", error(invalid)},
             Case{"other-current-version", error(invalid)},
         })
        expectOutcome(check(profile(c.slug, "v1.0.10")), c.expected, c.slug);

    // The redirect was handed back, never followed.
    EXPECT_EQ(requestsWith("/moved/").size(), 1u);
    EXPECT_TRUE(requestsWith("redirect-target").empty());
}

TEST_F(PatchUpdateCheck, ProductListingAnswers) {
    const std::string invalid = "ürün sürümü yanıtı geçersiz";
    struct Case {
        const char* slug;
        const char* carried;
        Expected expected;
    };
    // A leading v is ignored on both sides: v1.0.10 against 1.0.10 is no update. Otherwise the
    // versions are only compared for being different, not ordered, so a listing of 1.0.9 counts as
    // an update for v1.0.10. A priced product gives no information, while a malformed price is an
    // error.
    for (const Case& c : {
             Case{"g-same", "v1.0.10", update("1.0.10", false)},
             Case{"g-older", "v1.0.10", update("1.0.9", true)},
             Case{"g-v-on-both", "1.0.10", update("v1.0.10", false)},
             Case{"g-first-qualifying", "v1.0.10", update("1.0.11", true)},
             Case{"g-at-limit", "v1.0.10", update("1.0.11", true)},
             Case{"g-priced", "v1.0.10", kNone},
             Case{"g-release-null", "v1.0.10", kNone},
             Case{"g-release-absent", "v1.0.10", kNone},
             Case{"g-no-products", "v1.0.10", kNone},
             Case{"g-not-published", "v1.0.10", kNone},
             Case{"g-price-fraction", "v1.0.10", error(invalid)},
             Case{"g-price-too-large", "v1.0.10", error(invalid)},
             Case{"g-price-text", "v1.0.10", error(invalid)},
             Case{"g-over-limit", "v1.0.10", error(invalid)},
             Case{"g-not-json", "v1.0.10", error(invalid)},
         })
        expectOutcome(check(profile(c.slug, c.carried, "dx-mw19-tr")), c.expected, c.slug);
}

TEST_F(PatchUpdateCheck, SendsTheEscapedPathAndQueryAndNoHeadersOfItsOwn) {
    struct Case {
        GameManifest manifest;
        const char* path;
    };
    // The two parts are escaped differently: a blank becomes %20 in the path but + in the query,
    // so a real + in a version has to be sent as %2B. Blanks around the version are trimmed first,
    // so " \tv1.0+rc&n=1\r\n" is sent as v1.0%2Brc%26n%3D1. The product listing gets no query at
    // all.
    for (const Case& c : {
             Case{profile("a b/c ş", "v1.0 beta"),
                  "/api/v1/patches/a%20b%2Fc%20%C5%9F/update?current_version=v1.0+beta"},
             Case{profile("q&x=y?#", " \tv1.0+rc&n=1\r\n"),
                  "/api/v1/patches/q%26x%3Dy%3F%23/update?current_version=v1.0%2Brc%26n%3D1"},
             Case{profile("Oyun.Listesi_~-", "v1.0.10", "dx-mw19-tr"),
                  "/api/v1/games/Oyun.Listesi_~-"},
         }) {
        SCOPED_TRACE(c.path);
        expectOutcome(check(c.manifest), kNone, c.path);
        // Cut at the query to find the request by its path alone; without a '?' the whole path is
        // kept. A wrongly escaped query is then shown by the comparison below instead of as a
        // request that was not found.
        const std::string segment = std::string(c.path).substr(0, std::string(c.path).find('?'));
        const std::vector<Json> sent = requestsWith(segment);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["path"], c.path);
        // Only what HTTP itself needs: the host, and the connection's keep-alive.
        for (const auto& header : sent[0]["headers"].items())
            EXPECT_TRUE(header.key() == "Host" || header.key() == "Connection") << header.key();
    }
}

// Both requests go through the same client_, so a cookie kept from the first answer would be sent
// along with the second.
TEST_F(PatchUpdateCheck, KeepsNoCookies) {
    expectOutcome(check(profile("set-cookie", "v1.0.10")), kNone, "set-cookie");
    expectOutcome(check(profile("after-cookie", "v1.0.10")), kNone, "after-cookie");
    const std::vector<Json> sent = requestsWith("/after-cookie/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0]["headers"].contains("Cookie")) << sent[0].dump();
}

TEST_F(PatchUpdateCheck, NoUpdateIdentityMeansNoRequest) {
    // Nothing listens on this port: a request would fail.
    const std::string closed = "http://127.0.0.1:1";
    // A missing slug and a missing version each rule out a request. The last version consists of
    // blanks only, among them a no-break space and an ideographic space, and counts as empty once
    // trimmed.
    for (const GameManifest& manifest : {profile("", "v1.0.10"), profile("valid-update", ""),
                                         profile("valid-update", " \t\r\n\u00a0\u3000")})
        expectOutcome(checkPatchUpdate({}, client_, closed, manifest), kNone, manifest.version);

    // The counterpart to the loop above: with a full identity the same address does fail, so the
    // empty answers there really mean that nothing was sent.
    const Result<std::optional<PatchUpdate>> refused =
        checkPatchUpdate({}, client_, closed, profile("valid-update", "v1.0.10"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().systemCode(), 0u) << refused.error().text();

    // An address that is not HTTP is refused with a text of its own that quotes it, rather than
    // with a system error.
    const Result<std::optional<PatchUpdate>> badBase =
        checkPatchUpdate({}, client_, "ftp://127.0.0.1", profile("valid-update", "v1.0.10"));
    ASSERT_FALSE(badBase.has_value());
    EXPECT_EQ(badBase.error().text(), "ürün sitesi adresi geçersiz: \"ftp://127.0.0.1\"");
}

TEST_F(PatchUpdateCheck, AServerTooSlowFailsAfterTheTimeLimit) {
    // Headers that never come in time, and a body that trickles past the limit: the limit is on
    // the whole exchange.
    for (const char* slug : {"stall-headers-timeout", "stall-body-timeout"}) {
        const auto start = Clock::now();
        const Result<std::optional<PatchUpdate>> result = check(profile(slug, "v1.0.10"));
        const double took = secondsSince(start);
        ASSERT_FALSE(result.has_value()) << slug;
        std::printf("%s: after %.2f s: %s\n", slug, took, result.error().text().c_str());
        EXPECT_TRUE(isHttpTimeout(result.error())) << result.error().text();
        // The lower bound shows that the time limit ended the exchange, not an early failure; the
        // limit is 4 s, with some room left for timers.
        EXPECT_GE(took, 3.5) << slug;
        EXPECT_LT(took, 12.0) << slug;  // generous for a loaded machine; the server stalls 6 s
    }
}

TEST_F(PatchUpdateCheck, AStopRequestAbandonsTheRequestAtOnce) {
    for (const char* slug : {"stall-headers-stop", "stall-body-stop"}) {
        std::stop_source stop;
        // Declared after the stop source and therefore destroyed, and joined, before it, so the
        // reference it captured stays valid even if an assertion ends the test early.
        std::jthread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop.request_stop();
        });
        const auto start = Clock::now();
        const Result<std::optional<PatchUpdate>> result =
            check(profile(slug, "v1.0.10"), stop.get_token());
        const double took = secondsSince(start);
        ASSERT_FALSE(result.has_value()) << slug;
        std::printf("%s: after %.2f s: %s\n", slug, took, result.error().text().c_str());
        EXPECT_TRUE(isHttpCancelled(result.error())) << result.error().text();
        // The stop comes about 0.5 s in, so a call that ended near the 4 s limit would have
        // ignored it.
        EXPECT_LT(took, 2.5) << slug;  // well before the 4 s limit
        // The request did reach the server, so it was abandoned while under way and not merely
        // held back, and it was not sent a second time.
        EXPECT_EQ(requestsWith(slug).size(), 1u);
    }

    // A call stopped before it starts sends nothing.
    std::stop_source stopped;
    stopped.request_stop();
    const Result<std::optional<PatchUpdate>> result =
        check(profile("stopped-before", "v1.0.10"), stopped.get_token());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(isHttpCancelled(result.error())) << result.error().text();
    EXPECT_TRUE(requestsWith("stopped-before").empty());
}

TEST_F(PatchUpdateCheck, HttpsWithTheSystemsCertificateChecks) {
    // Goes through processHttpClient() instead of the fixture's client_, so the certificate checks
    // are tried on that client too.
    const Result<std::optional<PatchUpdate>> result =
        checkPatchUpdate({}, processHttpClient(), secureBase_, profile("valid-update", "v1.0.10"));
    expectOutcome(result, update("v1.0.11", true), secureBase_);
    // Needed because a failed assertion inside expectOutcome returns only from there; without this
    // guard the line below could read a missing value.
    if (result && *result) {
        // Fixes the key names and their order in the JSON form, which differ in their first letter
        // from the struct's own members.
        EXPECT_EQ(toJson(**result).dump(), R"({"latestVersion":"v1.0.11","hasUpdate":true})");
    }

    // The certificate names localhost, not the address.
    const Result<std::optional<PatchUpdate>> byAddress = checkPatchUpdate(
        {}, processHttpClient(), secureByAddress_, profile("valid-update", "v1.0.10"));
    ASSERT_FALSE(byAddress.has_value());
    // A system code shows that the connection itself was rejected, not that the server answered
    // with an unwelcome status.
    EXPECT_NE(byAddress.error().systemCode(), 0u) << byAddress.error().text();
}

}  // namespace
}  // namespace dx
