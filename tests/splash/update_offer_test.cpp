// How the splash reads the website's update answer into an offer.
#include "splash/update_offer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace dx::splash {
namespace {

// The answer that offers 1.1.0, with one key's JSON text replaced (or the key dropped when the
// replacement is empty).
std::string answer(const std::string& key = {}, const std::string& value = {}) {
    // Each value is raw JSON text with its own quotes, so a case can change a key's type as well
    // as its content: answer("slug", "2019") writes a number where the slug's string stood.
    const std::pair<std::string, std::string> fields[] = {
        {"slug", R"("call-of-duty-modern-warfare-2019")"},
        {"currentVersion", R"("v1.0.10")"},
        {"latestVersion", R"("1.1.0")"},
        {"status", R"("update_available")"},
        {"hasUpdate", "true"},
        {"downloads", "[1, 2]"},  // keys the splash does not read are ignored
    };
    std::string json = "{";
    for (const auto& [name, text] : fields) {
        // With the default empty key no name matches and the full answer is written. A key that is
        // not listed above changes nothing, so a misspelt one would silently test the valid
        // answer.
        const std::string& written = name == key ? value : text;
        if (written.empty())
            continue;
        // The comma depends on what is already written, not on the field's position, so dropping
        // the first key still gives valid JSON.
        if (json.size() > 1)
            json += ", ";
        json += "\"" + name + "\": " + written;
    }
    return json + "}";
}

struct OfferCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string body;
    std::string offered;  // empty: no offer
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OfferCase; without it a failure would print the struct as raw bytes.
void PrintTo(const OfferCase& offerCase, std::ostream* out) {
    *out << offerCase.name;
}

class ReadUpdateOfferTest : public testing::TestWithParam<OfferCase> {};

TEST_P(ReadUpdateOfferTest, OffersOnlyAWellFormedAnswerForThisGameAndVersion) {
    EXPECT_EQ(readUpdateOffer(GetParam().body, "v1.0.10"), GetParam().offered) << GetParam().body;
}

// VersionEmpty and VersionMissing differ: the first passes two quote marks and keeps the key with
// an empty string, the second passes no text and drops the key. NotJson keeps 40 characters, which
// ends inside the slug's string (10 characters before it, then 30 of its 32). The runs of 32 and
// 33 sevens stand on either side of the length limit and show that a version needs no dots.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReadUpdateOfferTest,
    testing::Values(
        OfferCase{"Valid", answer(), "1.1.0"},
        OfferCase{"HasUpdateFalse", answer("hasUpdate", "false"), ""},
        OfferCase{"HasUpdateMissing", answer("hasUpdate", ""), ""},
        OfferCase{"HasUpdateAsString", answer("hasUpdate", R"("true")"), ""},
        OfferCase{"HasUpdateNull", answer("hasUpdate", "null"), ""},
        OfferCase{"StatusUpToDate", answer("status", R"("up_to_date")"), ""},
        OfferCase{"StatusMissing", answer("status", ""), ""},
        OfferCase{"CurrentVersionOtherCase", answer("currentVersion", R"("V1.0.10")"), ""},
        OfferCase{"SlugOtherCase", answer("slug", R"("Call-of-duty-modern-warfare-2019")"), ""},
        OfferCase{"SlugAsNumber", answer("slug", "2019"), ""},
        // Keys are compared exactly: "HasUpdate" is not hasUpdate, which then reads as false.
        OfferCase{"KeyInOtherCase",
                  R"({"slug": "call-of-duty-modern-warfare-2019", "currentVersion": "v1.0.10",
                      "status": "update_available", "HasUpdate": true, "latestVersion": "1.1.0"})",
                  ""},
        OfferCase{"PreReleaseWithBuild", answer("latestVersion", R"("2.0.0-rc.1+build5")"),
                  "2.0.0-rc.1+build5"},
        OfferCase{"ThirtyTwoCharacters",
                  answer("latestVersion", "\"" + std::string(32, '7') + "\""),
                  std::string(32, '7')},
        OfferCase{"ThirtyThreeCharacters",
                  answer("latestVersion", "\"" + std::string(33, '7') + "\""), ""},
        OfferCase{"VersionWithSpace", answer("latestVersion", R"("1.1 0")"), ""},
        OfferCase{"VersionWithUnderscore", answer("latestVersion", R"("1_1_0")"), ""},
        OfferCase{"VersionWithTurkishLetter", answer("latestVersion", "\"1.1.0-\xC5\x9F\""), ""},
        OfferCase{"VersionEmpty", answer("latestVersion", R"("")"), ""},
        OfferCase{"VersionMissing", answer("latestVersion", ""), ""},
        OfferCase{"VersionAsNumber", answer("latestVersion", "1.1"), ""},
        OfferCase{"SameAsInstalledStillOffered", answer("latestVersion", R"("v1.0.10")"),
                  "v1.0.10"},
        OfferCase{"NotAnObject", "[" + answer() + "]", ""},
        OfferCase{"NotJson", answer().substr(0, 40), ""}, OfferCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// Only the new version and the page address are passed in; the installed version in the line comes
// from the splash's own code, so this text must change along with it.
TEST(UpdateOffer, VersionLineSeparatesTheVersionsWithAMiddleDotBetweenThreeSpaces) {
    const UpdateOffer offer = makeUpdateOffer("1.1.0", L"https://dorvex.example/x");
    EXPECT_EQ(offer.versionLine, L"Kurulu sürüm v1.0.10   \u00B7   Yeni sürüm 1.1.0");
    EXPECT_EQ(offer.pageAddress, L"https://dorvex.example/x");
}

}  // namespace
}  // namespace dx::splash
