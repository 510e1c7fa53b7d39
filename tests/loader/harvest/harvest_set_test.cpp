/*
 * Feeds entries to the harvest set and checks what counts as a duplicate, when more is refused and
 * whether the PO template is valid. The tests add entries before joining header and body, because
 * the header reports the entry count and whether the set is full. The template then goes to the
 * catalog tools' PO reader or, outside Windows, to gettext's msgfmt.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/harvest/harvest_set.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/dxcatalog/gettext_tools.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::loader {
namespace {

// The string is cut by the returned length, so it needs no terminating zero; a length of 0 means
// the header did not fit.
std::string pot(const HarvestSet& set) {
    char header[2048];
    const size_t length = set.header("2026-12-16 18:40+0000", header, sizeof header);
    EXPECT_GT(length, 0u);
    return std::string(header, length) + set.body();
}

const std::string kLongKey = "script/" + std::string(121, 'k');  // 128 bytes

// Every kind of entry the loader records, and the same ones again: each is kept once, in the order
// met, and the PO reader of the catalog tools reads back the bytes the game held.
TEST(HarvestSetTest, KeepsEachEntryOnceAndTheReaderGetsTheGameBytesBack) {
    struct Case {
        std::string key, text;
        KeyFamily family;
        bool stale;
        std::string comment;
    };
    const std::vector<Case> cases = {
        {"lua_menu/armory", "Armory", KeyFamily::Menu, false, "menu"},
        {"menu/campaign", "Kampanya \"Türkçe\"?\n", KeyFamily::Menu, true, "menu"},
        {"challenge/tier_reward",
         "\x8a\x02\x0c"
         "Tier Reward",
         KeyFamily::Other, false, "other"},
        {"lua_menu/no", "\x8a\x02\x03\xff\xfe", KeyFamily::Menu, false, "menu"},
        {kLongKey, "Bravo 6", KeyFamily::Narrative, false, "narrative"},
        {"runtime/0x77685d347c4f08e5", "Sgt. Kyle Garrick", KeyFamily::Speaker, false, "speaker"},
        // Same key, another text: a second entry.
        {"lua_menu/armory", "ARMORY", KeyFamily::Menu, false, "menu"},
    };
    HarvestSet set;
    for (const Case& c : cases)
        EXPECT_EQ(set.add(c.key, c.text, c.family, c.stale), HarvestSet::Added::New) << c.key;
    // The stale flag is flipped on purpose: key and text alone identify an entry, and the flag
    // from the first add is the one read back below.
    for (const Case& c : cases)
        EXPECT_EQ(set.add(c.key, c.text, c.family, !c.stale), HarvestSet::Added::Known) << c.key;
    EXPECT_EQ(set.size(), cases.size());

    std::string header;
    const auto entries = dxcatalog::readPo(pot(set), "harvest.pot", &header);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ((*entries)[i].key, cases[i].key);
        EXPECT_EQ((*entries)[i].source, cases[i].text);
        EXPECT_EQ((*entries)[i].comment, cases[i].comment);
        EXPECT_EQ((*entries)[i].translation, "");
        EXPECT_EQ((*entries)[i].stale, cases[i].stale) << cases[i].key;
    }
    EXPECT_NE(pot(set).find("\n# dx: stale\n#. menu\nmsgctxt \"menu/campaign\"\n"),
              std::string::npos);
    // The reader has unescaped the header, so the line ends in a real newline here, not in the
    // backslash and n of the raw template.
    EXPECT_NE(header.find("X-Harvest-Entries: 7\n"), std::string::npos) << header;
    EXPECT_EQ(header.find("X-Harvest-Full"), std::string::npos);
}

TEST(HarvestSetTest, StopsAtEitherLimitAndSaysSoInTheHeader) {
    // Every entry of this test takes the same number of template bytes.
    HarvestSet probe;
    probe.add("menu/k0", "Text", KeyFamily::Other, false);
    const size_t entry = probe.body().size();
    struct Case {
        HarvestLimits limits;
        size_t kept;
    };
    // Limits are entries, then body bytes. The second case has room for 3 * entry - 1 bytes, so
    // the third entry misses by one byte and two are kept; in the last case three fit exactly.
    const Case cases[] = {
        {{3, 1 << 20}, 3}, {{100, 2 * entry + entry - 1}, 2}, {{100, 3 * entry}, 3}};
    for (const Case& c : cases) {
        HarvestSet set(c.limits);
        uint64_t version = set.version();
        size_t added = 0;
        for (int i = 0; i < 5; ++i) {
            const std::string key = "menu/k" + std::to_string(i);
            const auto result = set.add(key, "Text", KeyFamily::Other, false);
            added += result == HarvestSet::Added::New;
            // A refused entry must leave the body as it was, with no part of it written.
            EXPECT_EQ(set.body().size(), entry * added);
        }
        EXPECT_EQ(added, c.kept);
        EXPECT_TRUE(set.full());
        EXPECT_GT(set.version(), version);
        // Read again after the adds, so that the comparison below covers just the known and the
        // refused entry.
        version = set.version();
        // A known entry is still known; a new one is refused without a change.
        EXPECT_EQ(set.add("menu/k0", "Text", KeyFamily::Other, false), HarvestSet::Added::Known);
        EXPECT_EQ(set.add("menu/k9", "Text", KeyFamily::Other, false), HarvestSet::Added::Full);
        EXPECT_EQ(set.version(), version);
        EXPECT_NE(pot(set).find("\"X-Harvest-Full: "), std::string::npos);
    }
    HarvestSet set({1, 1 << 20});
    // Too small for the header: the result must be 0, not a truncated header.
    char small[64];
    EXPECT_EQ(set.header("2026-12-16 18:40+0000", small, sizeof small), 0u);
}

#ifndef _WIN32
// gettext's own tools accept the file the loader writes, full or not.
TEST(HarvestSetTest, MsgfmtAcceptsTheTemplate) {
    HarvestSet set({3, 1 << 20});
    set.add("lua_menu/armory", "Armory", KeyFamily::Menu, false);
    set.add("menu/campaign", "Kampanya \"Türkçe\"?\n", KeyFamily::Menu, true);
    // The literal is split because B is a hex digit: joined, \x02B would be read as the single
    // byte 0x2B.
    set.add(kLongKey,
            "\x02"
            "Bravo 6",
            KeyFamily::Narrative, false);
    // The fourth entry exceeds the limit of three, so msgfmt also sees the header line that marks
    // a full set.
    set.add("menu/x", "X", KeyFamily::Menu, false);
    ASSERT_TRUE(set.full());
    test::TempDir dir;
    EXPECT_EQ(test::msgfmtCheck(test::utf8(dir.write("harvest.pot", pot(set)))), "");
}
#endif

}  // namespace
}  // namespace dx::loader
