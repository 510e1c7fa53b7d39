#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/dxcatalog/gettext_tools.h"
#include "tools/dxcatalog/catalog_compiler.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::dxcatalog {
namespace {

std::string runtimeKey(const std::string& text) {
    char key[32];
    std::snprintf(key, sizeof key, "runtime/0x%llx",
                  static_cast<unsigned long long>(fnv1a64(text)));
    return key;
}

std::string entry(const std::string& comment, const std::string& key, const std::string& source,
                  const std::string& translation = "") {
    return "\n" + comment + "msgctxt \"" + key + "\"\nmsgid \"" + poText(source) + "\"\nmsgstr \"" +
           translation + "\"\n";
}

// The first PO file: a header form and a flag.
const std::string kFixedPo = std::string(kPoHeader) +
                             entry("# dx: exact\n", "menu/campaign",
                                   "\x8a\x02\x09"
                                   "CAMPAIGN",
                                   "HAREKÂT") +
                             entry("", "menu/campaign", "Campaign", "Harekât");

// The last PO file, which msgmerge rewrites.
const std::string kWorkPo = std::string(kPoHeader) +
                            entry("#. narrative\n", "estate/intro", "Get down!", "Yere yat!") +
                            entry("#, fuzzy\n", "menu/controls", "Controls", "Kontroller") +
                            entry("", "killstreaks/uav", "UAV") +
                            entry("", "challenge/streak", "Get 3 kills", "3 öldürme yap");

const std::string kLongKey = "script/" + std::string(121, 'k');  // 128 bytes

// What a harvest build writes: every kind of entry, one twice.
const std::string kHarvest =
    std::string(kPoHeader) + entry("#. narrative\n", "estate/intro", "Get down!") +  // translated
    entry("#. settings\n", "menu/controls", "Controls") +                            // fuzzy
    entry("#. menu\n", "menu/campaign",
          "\x8a\x02\x09"
          "CAMPAIGN") +                                // translated (exact form)
    entry("#. menu\n", "lua_menu/back", "Back") +      // missing
    entry("#. menu\n", "lua_menu/back", "Back") +      // the same once more
    entry("#. loadout\n", "killstreaks/uav", "UAV") +  // missing (untranslated variant)
    entry("# dx: stale\n#. other\n", "challenge/streak", "Get 5 kills") +  // stale
    entry("#. runtime\n", runtimeKey("Mission 3"), "Mission 3") +          // missing
    entry("#. speaker\n", runtimeKey("Sgt. Nikolai"), "Sgt. Nikolai") +    // missing
    entry("#. menu\n", "lua_menu/yes",
          "\x8a\x02\x04"
          "YES") +  // missing, header form with plain text
    entry("#. menu\n", "lua_menu/no",
          "\x8a\x02\x03\xff\xfe") +  // missing, in the game's own encoding
    entry("#. narrative\n", kLongKey,
          "\x02"
          "Bravo 6, going dark.");  // missing, a control byte before a hexadecimal digit

const std::string kTable =
    "family      harvested  translated  missing  fuzzy  stale\n"
    "narrative           2           1        1      0      0\n"
    "settings            1           0        0      1      0\n"
    "menu                4           1        3      0      0\n"
    "loadout             1           0        1      0      0\n"
    "speaker             1           0        1      0      0\n"
    "runtime             1           0        1      0      0\n"
    "other               1           0        0      0      1\n"
    "total              11           2        7      1      1\n";

struct Files {
    test::TempDir dir;
    Files() {
        dir.write("fixed.po", kFixedPo);
        dir.write("tr.po", kWorkPo);
        dir.write("harvest.pot", kHarvest);
    }
    int coverage(std::vector<std::string> extra, std::string& out, std::string& err) const {
        std::vector<std::string> args = {"coverage",
                                         dir.str("fixed.po"),
                                         dir.str("tr.po"),
                                         "--harvest",
                                         dir.str("harvest.pot"),
                                         "-o",
                                         dir.str("missing.pot")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runDxcatalog(args, out, err);
    }
};

// Every status and family in one harvest: the table, the notes, and the template's new entries in
// family order after the last PO file's own.
TEST(DxcatalogCoverageTest, CountsEveryStatusPerFamilyAndListsWhatIsMissing) {
    Files files;
    std::string out, err;
    ASSERT_EQ(files.coverage({}, out, err), 0) << err;
    const std::string tr = files.dir.str("tr.po");
    EXPECT_EQ(out, kTable +
                       "missing.pot: 7 to translate (6 missing, 1 stale), after the 4 entries "
                       "of " +
                       tr + "; merge with: msgmerge --update " + tr + " missing.pot\n");

    auto missing = readPo(files.dir.read("missing.pot"), "missing.pot");
    ASSERT_TRUE(missing) << missing.error();
    std::vector<std::string> order;
    for (const PoEntry& e : *missing) {
        order.push_back(e.key + "|" + e.source);
        EXPECT_EQ(e.translation, "") << e.key;
    }
    const std::vector<std::string> expected = {
        "estate/intro|Get down!",
        "menu/controls|Controls",
        "killstreaks/uav|UAV",
        "challenge/streak|Get 3 kills",
        kLongKey + "|\x02" + "Bravo 6, going dark.",
        "lua_menu/back|Back",
        "lua_menu/no|\x8a\x02\x03\xff\xfe",  // the game's own encoding, as the game holds it
        "lua_menu/yes|YES",  // the text behind the header, which the loader matches there
        runtimeKey("Sgt. Nikolai") + "|Sgt. Nikolai",
        runtimeKey("Mission 3") + "|Mission 3",
        "challenge/streak|Get 5 kills",
    };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(missing->back().comment,
              "other, stale: the game's English is none of the key's texts");
    EXPECT_EQ((*missing)[7].comment, "menu\nthe game shows it behind a three-byte header");
}

TEST(DxcatalogCoverageTest, OneFamilyOnly) {
    Files files;
    std::string out, err;
    ASSERT_EQ(files.coverage({"--family", "menu"}, out, err), 0) << err;
    EXPECT_EQ(out.substr(0, out.find("missing.pot:")),
              "family      harvested  translated  missing  fuzzy  stale\n"
              "menu                4           1        3      0      0\n"
              "total               4           1        3      0      0\n");
    auto missing = readPo(files.dir.read("missing.pot"), "missing.pot");
    ASSERT_TRUE(missing);
    ASSERT_EQ(missing->size(), 7u);  // the 4 entries of tr.po, then the three menu texts
    EXPECT_EQ((*missing)[4].key, "lua_menu/back");
    EXPECT_EQ((*missing)[5].key, "lua_menu/no");
    EXPECT_EQ((*missing)[6].key, "lua_menu/yes");

    EXPECT_EQ(files.coverage({"--family", "menus"}, out, err), 2);
    EXPECT_NE(err.find("the families are: narrative settings menu loadout speaker runtime other"),
              std::string::npos)
        << err;
    EXPECT_EQ(runDxcatalog({"coverage", files.dir.str("tr.po")}, out, err), 2);
}

TEST(DxcatalogCoverageTest, RefusalsNameFileAndLine) {
    Files files;
    files.dir.write("harvest.pot", std::string(kPoHeader) + "\nmsgctxt \"k\"\nmsgid \"\"\n");
    std::string out, err;
    EXPECT_EQ(files.coverage({}, out, err), 1);
    EXPECT_EQ(err.substr(0, files.dir.str("harvest.pot").size() + 4),
              files.dir.str("harvest.pot") + ":13:")
        << err;
    EXPECT_FALSE(std::filesystem::exists(files.dir.path() / "missing.pot"));
}

// The last PO file is the one msgmerge rewrites: the report warns about its entries that gettext's
// tools would change (flags on the "#," line, bytes that are not UTF-8), and only about those.
TEST(DxcatalogCoverageTest, WarnsAboutEntriesOfTheLastFileThatMsgmergeChanges) {
    const std::string warning = "warning: msgmerge drops";
    struct Case {
        std::string entry;
        bool warns;
    };
    const Case cases[] = {
        {"#, dx-strict\nmsgctxt \"menu/a\"\nmsgid \"A\"\nmsgstr \"\"\n", true},
        {"msgctxt \"menu/a\"\nmsgid \"\\x8a\\x02\\x02A\"\nmsgstr \"\"\n", true},
        {"msgctxt \"menu/a\"\nmsgid \"A\"\nmsgstr \"\\x8a\\x02\\x02B\"\n", true},
        {"# dx: strict\nmsgctxt \"menu/a\"\nmsgid \"" +
             poText("\x8a\x02\x02"
                    "A") +
             "\"\nmsgstr \"\"\n",
         false},
        {"#, fuzzy, c-format\nmsgctxt \"menu/a\"\nmsgid \"A\\x02\"\nmsgstr \"\"\n", false},
    };
    for (const Case& c : cases) {
        Files files;
        files.dir.write("tr.po", std::string(kPoHeader) + "\n" + c.entry);
        std::string out, err;
        ASSERT_EQ(files.coverage({}, out, err), 0) << err;
        EXPECT_EQ(out.find(warning) != std::string::npos, c.warns) << c.entry << out;
        if (c.warns) {
            EXPECT_NE(out.find("1 entries of " + files.dir.str("tr.po")), std::string::npos) << out;
        }
    }
}

#ifndef _WIN32
// The translator's loop with gettext's own tools: msgfmt -c is silent on every file, msgmerge
// --update keeps every translation of tr.po, adds the new texts byte for byte (also a control byte
// before a hexadecimal digit and a header form in the game's own encoding), offers the old
// translation of the stale text as fuzzy, and the result builds with the first file; a second
// report then counts the merged texts.
TEST(DxcatalogCoverageTest, GettextAcceptsTheFilesAndMsgmergeKeepsTheTranslations) {
    Files files;
    std::string out, err;
    ASSERT_EQ(files.coverage({}, out, err), 0) << err;
    for (const char* file : {"missing.pot", "tr.po"})
        EXPECT_EQ(test::msgfmtCheck(files.dir.str(file)), "") << file;

    int status = 0;
    const std::string merged =
        test::runCommand("msgmerge --quiet --previous --update '" + files.dir.str("tr.po") + "' '" +
                             files.dir.str("missing.pot") + "'",
                         status);
    ASSERT_EQ(status, 0) << merged;
    EXPECT_EQ(test::msgfmtCheck(files.dir.str("tr.po")), "");
    auto entries = readPo(files.dir.read("tr.po"), "tr.po");
    ASSERT_TRUE(entries) << entries.error();
    auto find = [&](const std::string& key, const std::string& source) -> const PoEntry* {
        for (const PoEntry& e : *entries) {
            if (e.key == key && e.source == source)
                return &e;
        }
        return nullptr;
    };
    ASSERT_NE(find("estate/intro", "Get down!"), nullptr);
    EXPECT_EQ(find("estate/intro", "Get down!")->translation, "Yere yat!");
    ASSERT_NE(find("challenge/streak", "Get 3 kills"), nullptr);
    EXPECT_EQ(find("challenge/streak", "Get 3 kills")->translation, "3 öldürme yap");
    const PoEntry* stale = find("challenge/streak", "Get 5 kills");
    ASSERT_NE(stale, nullptr);
    EXPECT_TRUE(stale->fuzzy);
    ASSERT_NE(find(kLongKey,
                   "\x02"
                   "Bravo 6, going dark."),
              nullptr);
    ASSERT_NE(find("lua_menu/yes", "YES"), nullptr);
    ASSERT_NE(find("lua_menu/no", "\x8a\x02\x03\xff\xfe"), nullptr);
    EXPECT_EQ(entries->size(), 11u);

    ASSERT_EQ(runDxcatalog({"build", files.dir.str("fixed.po"), files.dir.str("tr.po"), "-o",
                            files.dir.str("tr.bin")},
                           out, err),
              0)
        << err;
    out.clear();
    ASSERT_EQ(files.coverage({}, out, err), 0) << err;
    // The stale text is now a fuzzy variant of its key; the missing texts are entries without a
    // translation, so nothing is left to add.
    EXPECT_EQ(out.substr(0, out.find("missing.pot:")),
              kTable.substr(0, kTable.find("other")) +
                  "other               1           0        0      1      0\n"
                  "total              11           2        7      2      0\n");
    EXPECT_NE(out.find("missing.pot: 0 to translate (0 missing, 0 stale), after the 11 entries"),
              std::string::npos)
        << out;
}
#endif

}  // namespace
}  // namespace dx::dxcatalog
