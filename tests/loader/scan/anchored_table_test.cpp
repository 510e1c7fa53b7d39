#include "loader/scan/anchored_table.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "loader/build_table.h"
#include "loader/scan/scan_pass.h"
#include "loader/scan/text_swap.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace dx::loader {
namespace {

using test::ScanArena;
using test::scanTestCatalog;
using test::translationOf;

// A table of the test catalog's texts: the anchor first, three entries the mask translates (3, 5
// and 7, with their records' keys), a catalog source the mask leaves alone (9), a text outside the
// far ranges (11), internal names, and null entries everywhere else.
const std::map<size_t, const char*> kTranslated = {
    {3, "ui/ammo"}, {5, "ui/armor"}, {7, "ui/health"}};
const std::map<size_t, std::string> kEnglish = {
    {0, kAnchorText}, {3, "Ammo"},   {5, "Armor"},        {7, "Health"},
    {9, "Health"},    {11, "Scope"}, {20, "mbi_item_20"}, {2841, "mbi_item_2841"},
};

// The table's digest (each text with its zero byte, a null entry as the empty text) and mask.
AnchoredTableIdentity tableIdentity() {
    AnchoredTableIdentity identity{};
    std::string signature;
    for (size_t i = 0; i < kAnchoredTableEntries; ++i) {
        const auto text = kEnglish.find(i);
        if (text != kEnglish.end())
            signature += text->second;
        signature += '\0';
    }
    identity.digest = *sha256(signature);
    for (const auto& [entry, key] : kTranslated)
        identity.mask[entry / 64] |= uint64_t{1} << (entry % 64);
    return identity;
}

// Lays the table out at `table` in `arena`: texts in the area that begins at page `textsPage`
// (entry 11's outside the text areas).
class TableFixture {
  public:
    TableFixture(ScanArena& arena, uintptr_t table, size_t textsPage) : table_(table) {
        for (const auto& [entry, english] : kEnglish) {
            const uintptr_t text =
                entry == 11 ? arena.outsideText(english) : arena.text(textsPage, english);
            english_[entry] = text;
            ScanArena::put(table + 8 * entry, text);
        }
    }

    uintptr_t table() const { return table_; }
    uint64_t entry(size_t i) const { return ScanArena::get(table_ + 8 * i); }
    uint64_t english(size_t i) const { return english_.at(i); }
    void put(size_t i, uint64_t value) const { ScanArena::put(table_ + 8 * i, value); }
    // The game's own text of entry i from now on.
    void replaceEnglish(size_t i, uint64_t text) {
        english_[i] = text;
        put(i, text);
    }
    // True when the translated entries hold their translations and every other entry its English
    // text (or null).
    bool translated() const {
        for (size_t i = 0; i < kAnchoredTableEntries; ++i) {
            const auto english = english_.find(i);
            uint64_t expected = english == english_.end() ? 0 : english->second;
            if (const auto key = kTranslated.find(i); key != kTranslated.end())
                expected = reinterpret_cast<uint64_t>(translationOf(key->second));
            if (entry(i) != expected)
                return false;
        }
        return true;
    }
    void putEnglishBack() const {
        for (const auto& [entry, key] : kTranslated)
            put(entry, english(entry));
    }
    bool untouched() const {
        for (const auto& [i, text] : english_)
            if (entry(i) != text)
                return false;
        return true;
    }

  private:
    uintptr_t table_;
    std::map<size_t, uint64_t> english_;
};

// The small arena with a larger far area: the table at an odd place of its ninth page.
test::ArenaLayout tableLayout() {
    test::ArenaLayout layout;
    layout.farPages = 32;
    layout.nearFirst = 48;
    return layout;
}

class AnchoredTableTest : public ::testing::Test {
  protected:
    AnchoredTableTest()
        : arena_(tableLayout()),
          fixture_((arena_.commitTextAreas(), arena_),
                   arena_.page(arena_.layout().farFirst + 8) + 0x48, arena_.layout().farFirst),
          identity_(tableIdentity()),
          table_(scanTestCatalog(), identity_) {}

    ScanArena arena_;
    TableFixture fixture_;
    AnchoredTableIdentity identity_;
    AnchoredTable table_;
};

// The expected table is translated although its entry 5 already holds a translation (its text is
// taken from the catalog source, so the digest still matches); afterwards it is known by its bytes,
// and an English pointer the game writes back is exchanged again.
TEST_F(AnchoredTableTest, TranslatesTheTableAndKnowsItAgain) {
    ASSERT_TRUE(arena_.reserved());
    fixture_.put(5, reinterpret_cast<uint64_t>(translationOf("ui/armor")));
    g_translatedCount = 0;
    EXPECT_TRUE(table_.translateAnchoredTable(fixture_.table(), arena_.farRanges()));
    EXPECT_TRUE(fixture_.translated());
    EXPECT_EQ(g_translatedCount.load(), 2u);

    EXPECT_TRUE(table_.translateAnchoredTable(fixture_.table(), arena_.farRanges()));
    EXPECT_EQ(g_translatedCount.load(), 2u);

    fixture_.put(3, fixture_.english(3));
    EXPECT_TRUE(table_.translateAnchoredTable(fixture_.table(), arena_.farRanges()));
    EXPECT_TRUE(fixture_.translated());
    EXPECT_EQ(g_translatedCount.load(), 3u);
}

// A table that is not exactly the expected one is never written: one text byte changed, or an
// entry whose text cannot be read (which makes the table unusable for that pass). Put right, the
// same table is translated.
TEST_F(AnchoredTableTest, AnotherOrUnreadableTableIsLeftAlone) {
    ASSERT_TRUE(arena_.reserved());
    char* scope = reinterpret_cast<char*>(fixture_.english(11));
    // The last bytes of the near area, without a zero byte before the uncommitted rest.
    const uintptr_t nearEnd = arena_.page(arena_.layout().nearFirst + arena_.layout().nearPages);
    std::memcpy(reinterpret_cast<void*>(nearEnd - 4), "abcd", 4);
    const struct {
        const char* name;
        std::function<void()> apply, undo;
    } cases[] = {
        {"one text byte changed", [&] { scope[0] ^= 0x20; }, [&] { scope[0] ^= 0x20; }},
        {"entry in uncommitted memory", [&] { fixture_.put(13, arena_.page(200)); },
         [&] { fixture_.put(13, 0); }},
        {"entry running into uncommitted memory", [&] { fixture_.put(13, nearEnd - 4); },
         [&] { fixture_.put(13, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnchoredTable table(scanTestCatalog(), identity_);
        c.apply();
        EXPECT_FALSE(table.translateAnchoredTable(fixture_.table(), arena_.farRanges()));
        EXPECT_TRUE(fixture_.untouched());
        c.undo();
        EXPECT_TRUE(table.translateAnchoredTable(fixture_.table(), arena_.farRanges()));
        EXPECT_TRUE(fixture_.translated());
        fixture_.putEnglishBack();
    }
}

// The search finds the anchor wherever it starts in a 4 KiB step, also in the step's last 18
// bytes (its copy reaches into the next step), and passes over words that point to the anchor but
// do not begin the table.
TEST(AnchoredTableSearchTest, FindsTheAnchorAtTheEndOfAStep) {
    for (const size_t offset : {size_t{0}, size_t{4078}, size_t{4095}}) {
        SCOPED_TRACE(offset);
        ScanArena arena(tableLayout());
        ASSERT_TRUE(arena.reserved());
        arena.commitTextAreas();
        TableFixture fixture(arena, arena.page(arena.layout().farFirst + 8) + 0x48,
                             arena.layout().farFirst);
        const uintptr_t anchor = arena.page(arena.layout().farFirst + 2) + offset;
        std::memcpy(reinterpret_cast<void*>(anchor), kAnchorText, sizeof kAnchorText);
        fixture.replaceEnglish(0, anchor);
        // A lone pointer to the anchor before the table.
        ScanArena::put(arena.page(arena.layout().farFirst + 4) + 16, anchor);

        AnchoredTable table(scanTestCatalog(), tableIdentity());
        EXPECT_EQ(table.findAnchoredTable(arena.farRanges()), fixture.table());
        EXPECT_TRUE(fixture.translated());
    }
}

// The step of a scan pass for a row with a scan mode but no Steam flag: a table that does not
// match is searched for again only after 3 seconds; a table found is revalidated on every pass.
// A row with scan mode 0 has no table step.
TEST_F(AnchoredTableTest, StepSearchesAtMostEveryThreeSeconds) {
    ASSERT_TRUE(arena_.reserved());
    const BuildProfile& row = kBuildTable[3];
    ASSERT_FALSE(isSteamBuild(row));
    ASSERT_TRUE(searchesAnchoredTable(row));
    const RangeList farRanges = arena_.farRanges();

    char* text = reinterpret_cast<char*>(fixture_.english(11));
    text[0] ^= 0x20;
    table_.visitAnchoredTable(row, arena_.base(), farRanges, 10000);
    EXPECT_TRUE(fixture_.untouched());
    text[0] ^= 0x20;
    table_.visitAnchoredTable(row, arena_.base(), farRanges, 12999);
    EXPECT_TRUE(fixture_.untouched());
    table_.visitAnchoredTable(row, arena_.base(), farRanges, 13000);
    EXPECT_TRUE(fixture_.translated());

    // The game writes an English pointer back: the next pass puts the translation back.
    fixture_.put(7, fixture_.english(7));
    table_.visitAnchoredTable(row, arena_.base(), farRanges, 13001);
    EXPECT_TRUE(fixture_.translated());

    fixture_.putEnglishBack();
    AnchoredTable(scanTestCatalog(), identity_)
        .visitAnchoredTable(kBuildTable[1], arena_.base(), farRanges, 20000);
    EXPECT_TRUE(fixture_.untouched());
}

// The Steam build's table is found only through the 4 KiB 12,288 bytes below its far-area offset,
// where its first entry lies: at the game's own offsets, in a reservation of about 152 GB.
TEST(AnchoredTableSteamTest, TheTableBesideTheFarAreaOffset) {
    const BuildProfile& row = profileOf(BuildRow::Steam);
    ASSERT_TRUE(isSteamBuild(row));
    for (const uint64_t below : {uint64_t{12288}, uint64_t{16384}}) {
        SCOPED_TRACE(below);
        ScanArena arena(test::gameLayout(row));
        ASSERT_TRUE(arena.reserved());
        arena.commitTextAreas();
        const size_t tablePage = (row.farAreaOffset - below) / ScanArena::kPage;
        arena.commit(tablePage, 4);
        // The table reaches past the far-area offset; its texts lie above it.
        TableFixture fixture(arena, arena.page(tablePage) + 0x40, arena.layout().farFirst + 8);
        const RangeList farRanges = collectRanges(arena.base(), row.farAreaOffset - kFarReach,
                                                  row.farAreaOffset + kFarReach);

        AnchoredTable(scanTestCatalog(), tableIdentity())
            .visitAnchoredTable(row, arena.base(), farRanges, 0);
        EXPECT_EQ(fixture.translated(), below == 12288);
        EXPECT_EQ(fixture.untouched(), below != 12288);
    }
}

}  // namespace
}  // namespace dx::loader
