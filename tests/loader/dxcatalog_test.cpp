/*
 * Tests the path of a translation from PO text to a binary catalog and back. readPo turns text
 * into entries and buildCatalog packs them into bytes, while dumpCatalog writes a catalog out as
 * PO text again. Some tests call these functions directly; others go through runDxcatalog, which
 * works on files in a temporary directory, fills an output and an error string and returns an exit
 * status. The built bytes are also loaded with loader::Catalog, so writer and loader are held to
 * the same format. Refused input is checked by status, message start and the files left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "common/fnv1a.h"
#include "loader/catalog.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_file.h"
#include "tests/tools/dxcatalog/gettext_tools.h"
#include "tools/dxcatalog/catalog_compiler.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::dxcatalog {
namespace {

std::expected<std::string, std::string> compile(const std::string& po) {
    auto entries = readPo(po, "t.po");
    if (!entries)
        return std::unexpected(entries.error());
    return buildCatalog(*entries);
}

// Pins the format byte for byte, so a change to layout, field width or byte order fails here even
// if writer and loader change together. The header entry with the empty msgid yields no record:
// the expected count is 1, for menu/yes.
TEST(DxcatalogTest, WorkedExampleBytes) {
    const auto catalog = compile(
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"menu/yes\"\nmsgid \"Yes\"\nmsgstr \"Evet\"\n");
    ASSERT_TRUE(catalog) << catalog.error();
    // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
    // The last eight bytes hold 0x32, low byte first, which is 50, the size of the record that
    // follows.
    const std::string header("MW19\4\0\0\0\1\0\0\0\0\0\0\0\x32\0\0\0\0\0\0\0", 24);
    // Strings are stored with their length in front and a zero byte behind that the length leaves
    // out: 8 for menu/yes, 3 for Yes, 4 for Evet. The sizes add up as 8 + 8 + 8 + 9 + 8 + 4 + 5 =
    // 50, so a change to one of the texts must also change its length, the total here and the size
    // in the header.
    const std::string record(
        "\x82\xf6\x69\xfc\x94\xd2\xdf\x70"
        "\0\0\0\0\0\0\0\0"
        "\x08\0\0\0\x01\0\0\0"
        "menu/yes\0"
        "\x03\0\0\0\x04\0\0\0"
        "Yes\0Evet\0",
        50);
    EXPECT_EQ(*catalog, header + record);
}

// Every feature of the PO reader in two files: flags, escapes, raw bytes, joined lines, comments,
// obsolete and fuzzy entries, variants spread over both files.
const std::string kFirstPo = R"(# Dorvex MW19 Türkçe çeviri
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: menu.lua:12
#. shown on the main menu
msgctxt "menu/campaign"
msgid "Campaign"
msgstr "Harekât"

#, dx-exact
msgctxt "menu/campaign"
msgid "\x8a\x02\x09CAMPAIGN"
msgstr "HAREKÂT"

#, c-format, dx-strict
msgctxt "menu/options"
msgid "Options"
msgstr ""
"Seçe"
"nekler"

#, dx-source-indexed
msgctxt "menu/quit"
msgid "Quit \"now\"\tor\\later\r\n"
msgstr "Şimdi çık"

#, fuzzy
msgctxt "menu/draft"
msgid "Draft"
msgstr "Taslak"

#~ msgctxt "menu/old"
#~ msgid "Old"
#~ msgstr "Eski"
)";

// Has no header entry, which the reader accepts. Its first entry repeats a key of the first file
// and must join that record as a further variant; the second has an empty msgstr and still has to
// become a record.
const std::string kSecondPo = R"(msgctxt "menu/campaign"
msgid "CAMPAIGN"
msgstr "HAREKÂT"

msgctxt "sp_actor_name/griggs"
msgid "Griggs"
msgstr ""
)";

// Carries one catalog through build, load, dump, second build and stats. The steps depend on each
// other: tr.bin feeds the loader, the dump and the statistics, and the dumped text is the input of
// the second build.
TEST(DxcatalogTest, BuildDumpBuildIsByteIdenticalAndLoads) {
    test::TempDir dir;
    dir.write("a.po", kFirstPo);
    dir.write("b.po", kSecondPo);
    std::string out, err;
    ASSERT_EQ(runDxcatalog({"build", dir.str("a.po"), dir.str("b.po"), "-o", dir.str("tr.bin")},
                           out, err),
              0)
        << err;
    const std::string built = dir.read("tr.bin");

    loader::Catalog catalog;
    ASSERT_TRUE(catalog.load(built.data(), built.size()));
    // Seven live entries make five records, because three of them share the key menu/campaign. The
    // others are menu/options, menu/quit, menu/draft and sp_actor_name/griggs.
    ASSERT_EQ(catalog.records().size(), 5u);
    // Records must be in ascending order of key hash. Equal neighbours are allowed, hence the test
    // for less or equal.
    for (size_t i = 1; i < catalog.records().size(); ++i)
        EXPECT_LE(catalog.records()[i - 1].keyHash, catalog.records()[i].keyHash);
    const loader::CatalogRecord* campaign = catalog.findByKey("menu/campaign");
    ASSERT_NE(campaign, nullptr);
    ASSERT_EQ(campaign->primaryVariants.size(), 2u);
    EXPECT_EQ(std::string(campaign->primaryVariants[1].source), "CAMPAIGN");  // second file
    // The dx-exact entry goes into a list of its own, so it does not count among the two primary
    // variants above.
    ASSERT_EQ(campaign->exactVariants.size(), 1u);
    EXPECT_EQ(std::string(campaign->exactVariants[0].source),
              "\x8a\x02\x09"
              "CAMPAIGN");
    const loader::CatalogRecord* options = catalog.findByKey("menu/options");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->strict);
    EXPECT_STREQ(options->primaryVariants[0].translation, "Seçenekler");
    const loader::CatalogRecord* quit = catalog.findByKey("menu/quit");
    ASSERT_NE(quit, nullptr);
    // For a source-indexed record the hash covers the text after its escapes are resolved, with
    // real quote, tab, backslash and line end bytes, not the PO spelling.
    EXPECT_EQ(quit->sourceHash, fnv1a64("Quit \"now\"\tor\\later\r\n"));
    // A fuzzy entry keeps its record and source, but its msgstr Taslak is dropped and the
    // translation is a null pointer. An obsolete entry, marked #~, leaves no record, as the next
    // check shows.
    EXPECT_EQ(catalog.findByKey("menu/draft")->primaryVariants[0].translation, nullptr);
    EXPECT_EQ(catalog.findByKey("menu/old"), nullptr);

    ASSERT_EQ(runDxcatalog({"dump", dir.str("tr.bin")}, out, err), 0) << err;
    dir.write("dumped.po", out);
    ASSERT_EQ(runDxcatalog({"build", dir.str("dumped.po"), "-o", dir.str("again.bin")}, out, err),
              0)
        << err;
    // Equal bytes mean the dump kept flags, raw bytes, variant order and missing translations.
    // They also show that splitting the entries over two input files leaves no trace in the
    // catalog.
    EXPECT_EQ(dir.read("again.bin"), built);

    // Drops the text of earlier commands, so that the searches below can match nothing but the
    // statistics.
    out.clear();
    ASSERT_EQ(runDxcatalog({"stats", dir.str("tr.bin")}, out, err), 0) << err;
    EXPECT_NE(out.find("records: 5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("source-indexed: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("strict: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("records with 1 exact-form variant: 1\n"), std::string::npos) << out;
    // The two are menu/draft, which is fuzzy, and sp_actor_name/griggs, whose msgstr is empty.
    // That last key is also the longest: 13 + 1 + 6 = 20 bytes.
    EXPECT_NE(out.find("primary variants without translation: 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("longest key: 20 bytes\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  menu/ 4\n"), std::string::npos) << out;
}

TEST(DxcatalogTest, EveryRefusalNamesFileAndLine) {
    // One byte over the limit of 128.
    const std::string key129(129, 'k');
    struct Case {
        std::string po;
        std::string expected;  // the start of the message
    };
    const Case cases[] = {
        {"msgctxt \"" + key129 + "\"\nmsgid \"a\"\nmsgstr \"b\"\n", "t.po:1: key must be 1 to 128"},
        {"msgctxt \"\"\nmsgid \"a\"\nmsgstr \"b\"\n", "t.po:1: key must be 1 to 128"},
        {"\nmsgctxt \"menu/\\x01\"\nmsgid \"a\"\nmsgstr \"b\"\n", "t.po:2: key holds a byte"},
        {"msgctxt \"menu/ağ\"\nmsgid \"a\"\nmsgstr \"b\"\n", "t.po:1: key holds a byte"},
        {"msgid \"a\"\nmsgstr \"b\"\n", "t.po:1: entry without msgctxt"},
        {"msgctxt \"k\"\nmsgid \"\"\nmsgstr \"b\"\n", "t.po:1: empty msgid"},
        {"#, dx-exact\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n", "t.po:2: key k has only"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#, dx-exact\nmsgctxt \"k\"\nmsgid \"c\"\n"
         "msgstr \"\"\n",
         "t.po:6: dx-exact variant needs a translation"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#, dx-exact, fuzzy\nmsgctxt \"k\"\n"
         "msgid \"c\"\nmsgstr \"d\"\n",
         "t.po:6: dx-exact variant needs a translation"},
        {"#, dx-source-indexed\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n\n#, dx-exact\n"
         "msgctxt \"k\"\nmsgid \"c\"\nmsgstr \"d\"\n",
         "t.po:7: dx-exact variant in a dx-source-indexed record"},
        {"#, dx-source-indexed\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n\nmsgctxt \"k\"\n"
         "msgid \"c\"\nmsgstr \"d\"\n",
         "t.po:6: a dx-source-indexed record has exactly one variant"},
        {"#, dx-source-indexed\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"\"\n",
         "t.po:2: a dx-source-indexed record needs a translation"},
        {"msgctxt \"k\"\nmsgid \"a\"\n\nmsgctxt \"l\"\nmsgid \"b\"\nmsgstr \"c\"\n",
         "t.po:4: msgctxt inside an entry"},
        {"msgctxt \"k\"\nmsgid \"a\"\n", "t.po:1: msgid without msgstr"},
        {"msgctxt \"k\"\nmsgstr \"a\"\n", "t.po:2: msgstr without msgid"},
        {"msgctxt \"k\"\nmsgid \"a\\q\"\nmsgstr \"b\"\n", "t.po:2: unknown escape \\q"},
        {"msgctxt \"k\"\nmsgid \"a\\x4\"\nmsgstr \"b\"\n", "t.po:2: \\x needs two"},
        {"msgctxt \"k\"\nmsgid \"a\nmsgstr \"b\"\n", "t.po:2: expected a string"},
        {"msgctxt \"k\"\nmsgid \"a\"b\"\nmsgstr \"b\"\n", "t.po:2: unescaped double quote"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgid_plural \"as\"\nmsgstr[0] \"b\"\n",
         "t.po:3: plural forms"},
        {"\"loose\"\n", "t.po:1: string without a keyword"},
        {"msgctxt \"k\"\nmsgid \"\xc4\"\nmsgstr \"b\"\n", "t.po:2: text is not UTF-8"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", "t.po:4: second msgstr"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\nmsgtxt \"c\"\n", "t.po:4: unexpected text"},
        {"msgid \"\"\nmsgstr \"\"\n", "t.po:1: no translation entries"},
        {"msgctxt \"k\"\nmsgid \"\xEF\xB7\x90"
         "8a 02\"\nmsgstr \"b\"\n",
         "t.po:1: after U+FDD0"},
        {"msgctxt \"k\"\nmsgid \"\xEF\xB7\x90"
         "8a02|x\"\nmsgstr \"b\"\n",
         "t.po:1: after U+FDD0"},
        {"msgctxt \"k\"\nmsgid \"a\"\nmsgstr \"\xEF\xB7\x90"
         "8|b\"\n",
         "t.po:1: after U+FDD0"},
        {"msgctxt \"k\"\nmsgid \"\xEF\xB7\x90|\"\nmsgstr \"b\"\n", "t.po:1: empty msgid"},
        {"\n# dx: exact strcit\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n",
         "t.po:2: unknown flag \"strcit\""},
        {"msgctxt \"k\"\nmsgid \"\\400\"\nmsgstr \"b\"\n", "t.po:2: octal escape above"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the file count at the end covers this build
        // alone.
        test::TempDir dir;
        dir.write("t.po", c.po);
        std::string out, err;
        // The expected texts begin with the four characters t.po, which substr(4) replaces with
        // the real path: "t.po:4: second msgstr" becomes that path followed by ":4: second
        // msgstr".
        const std::string file = dir.str("t.po");
        EXPECT_EQ(runDxcatalog({"build", file, "-o", dir.str("out.bin")}, out, err), 1) << c.po;
        // Messages name the file as given on the command line.
        const std::string expected = file + c.expected.substr(4);
        EXPECT_EQ(err.substr(0, expected.size()), expected) << err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bin")) << c.po;
        // Counts the directory entries, which also catches a leftover under a name other than
        // out.bin. A default-constructed iterator is the end of the listing.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the input file stays";
    }
}

TEST(DxcatalogTest, RefusalInTheSecondFileNamesThatFile) {
    test::TempDir dir;
    dir.write("a.po", "#, dx-source-indexed\nmsgctxt \"k\"\nmsgid \"a\"\nmsgstr \"b\"\n");
    dir.write("b.po", "\n\nmsgctxt \"k\"\nmsgid \"c\"\nmsgstr \"d\"\n");
    std::string out, err;
    EXPECT_EQ(
        runDxcatalog({"build", dir.str("a.po"), dir.str("b.po"), "-o", dir.str("o")}, out, err), 1);
    EXPECT_EQ(err.substr(0, dir.str("b.po").size() + 3), dir.str("b.po") + ":3:") << err;
}

TEST(DxcatalogTest, DumpAndStatsRefuseInvalidCatalogs) {
    test::TempDir dir;
    // Begins with the same four letters as a real catalog, so the refusal has to come from
    // checking what follows them.
    dir.write("bad.bin", "MW19 not a catalog at all");
    for (const char* command : {"dump", "stats"}) {
        std::string out, err;
        EXPECT_EQ(runDxcatalog({command, dir.str("bad.bin")}, out, err), 1) << command;
        EXPECT_TRUE(out.empty());
        EXPECT_NE(err.find("not a valid catalog"), std::string::npos) << err;
    }
    std::string out, err;
    // Status 2 stands for a wrong command line, here a build without -o and then a call without a
    // command. Input that was read and refused gives 1, as above.
    EXPECT_EQ(runDxcatalog({"build", dir.str("x.po")}, out, err), 2);
    EXPECT_EQ(runDxcatalog({}, out, err), 2);
}

// Both notations read to the same entries: header bytes after U+FDD0 or as \xHH, flags on a "# dx:"
// comment or on the "#," line; and every escape gettext writes back reads.
TEST(DxcatalogTest, ReadsBothNotationsAndEveryEscapeGettextWrites) {
    const std::string marker = "\xEF\xB7\x90";  // U+FDD0
    struct Case {
        std::string entry;  // the lines before msgctxt, then msgid and msgstr
        std::string source, translation;
        // The initializers below rely on the member order exact, strict, sourceIndexed, stale.
        PoFlags flags;
    };
    // The byte list ends at the bar, takes hex digits in either case and may be empty, which is
    // how a text that itself starts with U+FDD0 is written. \x takes exactly two digits, so the C
    // of CAMPAIGN stays text; octal takes up to three, so \0123 is a line feed and the digit 3.
    // The fuzzy case keeps its flags and loses its translation: readPo accepts a dx-exact entry
    // without one, and the refusal comes later in the build.
    const Case cases[] = {
        {"msgid \"" + marker + "8a 02 09|CAMPAIGN\"\nmsgstr \"HAREKÂT\"\n",
         "\x8a\x02\x09"
         "CAMPAIGN",
         "HAREKÂT",
         {}},
        {"msgid \"\\x8a\\x02\\x09CAMPAIGN\"\nmsgstr \"HAREKÂT\"\n",
         "\x8a\x02\x09"
         "CAMPAIGN",
         "HAREKÂT",
         {}},
        {"msgid \"" + marker + "8a 02 03 FF fe|\"\nmsgstr \"" + marker + "8a 02 05|EVET\"\n",
         "\x8a\x02\x03\xff\xfe",
         "\x8a\x02\x05"
         "EVET",
         {}},
        {"msgid \"" + marker + "|" + marker + " işaret\"\nmsgstr \"x\"\n",
         marker + " işaret",
         "x",
         {}},
        {"msgid \"\\a\\b\\f\\v\\t\\n\\r\\\\\\\"\"\nmsgstr \"x\"\n", "\a\b\f\v\t\n\r\\\"", "x", {}},
        {"msgid \"\\101\\7\\0123\\377\"\nmsgstr \"x\"\n", "A\a\n3\xff", "x", {}},
        {"msgid \"a\x02"
         "b\"\nmsgstr \"c\x7f\"\n",
         "a\x02"
         "b",
         "c\x7f",
         {}},
        {"# dx: exact strict\nmsgid \"a\"\nmsgstr \"b\"\n", "a", "b", {true, true, false, false}},
        {"#dx:source-indexed,stale\nmsgid \"a\"\nmsgstr \"b\"\n",
         "a",
         "b",
         {false, false, true, true}},
        {"#, dx-exact, fuzzy, dx-strict\nmsgid \"a\"\nmsgstr \"b\"\n",
         "a",
         "",
         {true, true, false, false}},
        {"#, dx-source-indexed, dx-stale\nmsgid \"a\"\nmsgstr \"b\"\n",
         "a",
         "b",
         {false, false, true, true}},
    };
    for (const Case& c : cases) {
        // Splits the case at the first msgid so that msgctxt lands between the flag comment and
        // the msgid. A comment in a case must therefore not contain the word msgid itself.
        const size_t msgid = c.entry.find("msgid");
        const std::string po =
            c.entry.substr(0, msgid) + "msgctxt \"menu/k\"\n" + c.entry.substr(msgid);
        const auto entries = readPo(po, "t.po");
        ASSERT_TRUE(entries) << entries.error() << "\n" << po;
        ASSERT_EQ(entries->size(), 1u) << po;
        const PoEntry& e = entries->front();
        EXPECT_EQ(e.source, c.source) << po;
        EXPECT_EQ(e.translation, c.translation) << po;
        EXPECT_EQ(std::tuple(e.exact, e.strict, e.sourceIndexed, e.stale),
                  std::tuple(c.flags.exact, c.flags.strict, c.flags.sourceIndexed, c.flags.stale))
            << po;
    }
}

TEST(DxcatalogTest, EscapeRoundTrip) {
    // Covers quotes and control characters, hex digits right after an escaped byte, an embedded
    // zero and bytes that are not UTF-8. The length 4 keeps the zero inside the third string.
    for (const std::string& bytes : {std::string("Türkçe \"metin\"\n\t\\"),
                                     std::string("\x8a\x02\x05"
                                                 "abcd"),
                                     std::string("a\0b\x7f", 4), std::string("\xff\xfe")}) {
        const std::string po = "msgctxt \"k\"\nmsgid \"" + poEscape(bytes) + "\"\nmsgstr \"x\"\n";
        const auto entries = readPo(po, "t.po");
        ASSERT_TRUE(entries) << entries.error();
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->front().source, bytes);
    }
    EXPECT_EQ(poEscape("Çık"), "Çık");  // UTF-8 text stays readable
    // gettext reads every hexadecimal digit after \x into the escape: digits after one are escaped.
    EXPECT_EQ(poEscape("\x02"
                       "Bravo"),
              "\\x02\\x42ravo");
}

#ifndef _WIN32
// Translators' tools open the translation sources of the build and a dump of the built catalog
// without a warning: every header field is there and every entry is well formed.
TEST(DxcatalogTest, MsgfmtAcceptsTheTranslationSourcesAndTheDump) {
    std::string list = DX_TRANSLATION_PO;
    // Walks a list separated by semicolons. For "a.po;b.po" end is 4, then 9, and start becomes
    // 10, past the size of 9. Without std::min the last search would give npos, and npos + 1 wraps
    // to 0, so the loop would start over without end.
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string file = list.substr(start, end - start);
        EXPECT_EQ(test::msgfmtCheck(file), "") << file;
        start = end + 1;
    }
    const auto catalog = test::readFileBytes(test::treeFile(DX_SAMPLE_CATALOG));
    ASSERT_TRUE(catalog);
    const auto dumped = dumpCatalog(*catalog);
    ASSERT_TRUE(dumped) << dumped.error();
    test::TempDir dir;
    EXPECT_EQ(test::msgfmtCheck(test::utf8(dir.write("dumped.po", *dumped))), "");
}
#endif

}  // namespace
}  // namespace dx::dxcatalog
