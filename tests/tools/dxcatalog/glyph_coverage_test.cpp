// The glyph check against the default release data set's two replacement fonts: the sample
// translation passes, and a translation with letters the fonts lack fails with the letters and
// the keys that use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tree_file.h"
#include "tools/dxcatalog/catalog_compiler.h"
#include "tools/dxcatalog/glyph_coverage.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::dxcatalog {
namespace {

// Checks from two sides that each letter of a translation has a glyph in the fonts. The fixture
// tests compile PO text in memory with compile(), pass the catalog bytes to check() with both
// fonts, and compare the report it returns. The command line tests call runDxcatalog on files
// instead and look at exit codes and at what lands in out or err. Both sides start from these two
// paths, whose order decides which font is font-0 and which is font-1 in the expected reports.
const std::string kFonts[] = {test::treeFileText(DX_RELEASE_FONT_0),
                              test::treeFileText(DX_RELEASE_FONT_1)};

// EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot stand
// in a function that returns one. An unreadable file is recorded as a failure and yields an empty
// string.
std::string fileBytes(const std::string& path) {
    const auto bytes = test::readFileBytes(test::fromUtf8(path));
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or("");
}

// A text that does not parse is recorded as a failure and goes on as an empty entry list, so the
// caller still gets a string back.
std::string compile(const std::string& po) {
    auto entries = readPo(po, "t.po");
    EXPECT_TRUE(entries) << entries.error();
    auto catalog = buildCatalog(entries.value_or(std::vector<PoEntry>{}));
    EXPECT_TRUE(catalog) << catalog.error();
    return catalog.value_or("");
}

class GlyphCoverageTest : public ::testing::Test {
  protected:
    // Letters the fonts lack are not the error case: they come back as a value with complete
    // false, which is why the tests assert the result before they look into it.
    std::expected<GlyphCoverage, std::string> check(const std::string& catalog) {
        std::vector<NamedFile> named;
        // Fixed names in place of paths let a test compare the whole report literally, whatever
        // the tree's location.
        for (size_t i = 0; i < 2; ++i)
            named.push_back({"font-" + std::to_string(i), fonts_[i]});
        return checkGlyphCoverage({"t.bin", catalog}, named);
    }

    std::string fonts_[2] = {fileBytes(kFonts[0]), fileBytes(kFonts[1])};
};

TEST_F(GlyphCoverageTest, TheSampleTranslationIsInBothDefaultFonts) {
    std::string out, err;
    ASSERT_EQ(runDxcatalog(
                  {"check", test::treeFileText(DX_SAMPLE_CATALOG), "--font", kFonts[0], kFonts[1]},
                  out, err),
              0)
        << out << err;
    EXPECT_EQ(out, kFonts[0] + " has all 75 characters of the translations.\n" + kFonts[1] +
                       " has all 75 characters of the translations.\n");
}

// Every translation is checked: later variants, exact-form variants, records with a source hash;
// control characters and the header bytes of a header-form translation are not.
TEST_F(GlyphCoverageTest, LettersTheFontsLackAreNamedWithTheirKeys) {
    // Nine distinct characters are lacking: ß from the second variant of menu/street, six from
    // Москва, ₺ and the emoji. The line break and tab in the translation of City and the three
    // bytes before RÜTBE must not show up.
    const auto coverage = check(compile(
        "msgctxt \"menu/street\"\nmsgid \"Street\"\nmsgstr \"Sokak\"\n\n"
        "msgctxt \"menu/street\"\nmsgid \"STREET\"\nmsgstr \"Straße\"\n\n"
        "#, dx-exact\nmsgctxt \"menu/city\"\nmsgid \"\\x8a\\x02\\x05CITY\"\n"
        "msgstr \"Москва\"\n\n"
        "msgctxt \"menu/city\"\nmsgid \"City\"\nmsgstr \"Şehir\\n\\tİl\"\n\n"
        "#, dx-source-indexed\nmsgctxt \"menu/emoji\"\nmsgid \"Smile\"\nmsgstr \"Gülümse 😀\"\n\n"
        "msgctxt \"menu/header\"\nmsgid \"Rank\"\nmsgstr \"\\x8a\\x02\\x07RÜTBE\"\n\n"
        "msgctxt \"store/price\"\nmsgid \"$10\"\nmsgstr \"10 ₺\"\n"));
    ASSERT_TRUE(coverage) << coverage.error();
    EXPECT_FALSE(coverage->complete);
    // The list runs by code point, not by place in the PO text: U+20BA of store/price precedes
    // U+1F600 of menu/emoji, though its entry comes later.
    const std::string lacks =
        " lacks 9 characters of the translations:\n"
        "  U+00DF \"ß\" used by menu/street\n"
        "  U+041C \"М\" used by menu/city\n"
        "  U+0430 \"а\" used by menu/city\n"
        "  U+0432 \"в\" used by menu/city\n"
        "  U+043A \"к\" used by menu/city\n"
        "  U+043E \"о\" used by menu/city\n"
        "  U+0441 \"с\" used by menu/city\n"
        "  U+20BA \"₺\" used by store/price\n"
        "  U+1F600 \"😀\" used by menu/emoji\n";
    EXPECT_EQ(coverage->report, "font-0" + lacks + "font-1" + lacks +
                                    "The game draws an empty box for each missing character: add "
                                    "it to the fonts or change the translations.\n");
}

TEST_F(GlyphCoverageTest, ALetterInManyKeysNamesTenAndCountsTheRest) {
    std::string po;
    // Numbering from 10 keeps every key at two digits, so text order equals number order: k10 to
    // k19 are named, and k20 to k22 are the 3 more.
    for (int i = 0; i < 13; ++i)
        po += "msgctxt \"menu/k" + std::to_string(10 + i) + "\"\nmsgid \"a\"\nmsgstr \"ñ\"\n\n";
    const auto coverage = check(compile(po));
    ASSERT_TRUE(coverage) << coverage.error();
    EXPECT_NE(coverage->report.find("  U+00F1 \"ñ\" used by menu/k10, menu/k11, menu/k12, "
                                    "menu/k13, menu/k14, menu/k15, menu/k16, menu/k17, menu/k18, "
                                    "menu/k19 and 3 more keys\n"),
              std::string::npos)
        << coverage->report;
}

TEST_F(GlyphCoverageTest, ATranslationThatIsNotUtf8FailsTheCheck) {
    // The byte 0xff occurs nowhere in UTF-8. It passes the reader and the compiler, and only the
    // glyph check reports it, as an incomplete result with the key's name.
    const auto coverage =
        check(compile("msgctxt \"menu/raw\"\nmsgid \"Raw\"\nmsgstr \"Ham\\xff\"\n"));
    ASSERT_TRUE(coverage) << coverage.error();
    EXPECT_FALSE(coverage->complete);
    EXPECT_NE(coverage->report.find("The translation of menu/raw is not UTF-8 text"),
              std::string::npos)
        << coverage->report;
}

TEST_F(GlyphCoverageTest, TheCommandLineFailsAndNamesWhatIsWrong) {
    test::TempDir dir;
    dir.write("tr.bin", compile("msgctxt \"menu/street\"\nmsgid \"Street\"\nmsgstr \"Straße\"\n"));
    // Cut short, the font serves twice below: as a font that cannot be read and as a file that is
    // no catalog.
    dir.write("broken.ttf", fonts_[0].substr(0, 1000));
    std::string out, err;
    EXPECT_EQ(runDxcatalog({"check", dir.str("tr.bin"), "--font", kFonts[0]}, out, err), 1);
    EXPECT_NE(out.find("U+00DF \"ß\" used by menu/street"), std::string::npos) << out;

    err.clear();
    EXPECT_EQ(runDxcatalog({"check", dir.str("tr.bin"), "--font", dir.str("broken.ttf")}, out, err),
              1);
    EXPECT_NE(err.find(dir.str("broken.ttf") + ": the '"), std::string::npos) << err;
    // The next message is compared as a whole, so err must hold nothing from the call before.
    err.clear();
    EXPECT_EQ(runDxcatalog({"check", dir.str("broken.ttf"), "--font", kFonts[0]}, out, err), 1);
    EXPECT_EQ(err, dir.str("broken.ttf") + ": not a valid catalog file\n");
    err.clear();
    // A missing --font is a usage error with exit code 2, while lacking letters and unreadable
    // files give 1.
    EXPECT_EQ(runDxcatalog({"check", dir.str("tr.bin")}, out, err), 2);
    EXPECT_NE(err.find("dxcatalog check CATALOG --font FILE"), std::string::npos) << err;
}

}  // namespace
}  // namespace dx::dxcatalog
