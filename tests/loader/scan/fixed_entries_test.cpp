#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "loader/scan/string_tables.h"
#include "loader/scan/text_swap.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace dx::loader {
namespace {

using test::ScanArena;
using test::scanTestCatalog;
using test::translationOf;

// A fixed entry is exchanged only when its slot holds the row's key, exactly, and a text of the
// key's record, or the build's own text that the row gives for a record with one primary variant.
TEST(FixedEntriesTest, OnlyTheRowsKeyAndAKnownTextAreExchanged) {
    const struct {
        const char* name;
        const char* key;    // the text the slot's key pointer points to
        const char* shown;  // the text its value pointer points to
        std::string_view expected;
        bool exchanged;
    } cases[] = {
        {"the row's key and the record's source", "menu/campaign", "Campaign", {}, true},
        {"another key", "menu/multiplayer", "Campaign", {}, false},
        {"the key with more bytes", "menu/campaign_caps", "Campaign", {}, false},
        {"the build's own text, given by the row", "menu/campaign", "Campaign mode",
         "Campaign mode", true},
        {"a text the row does not know", "menu/campaign", "Campaign mode", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanArena arena;
        ASSERT_TRUE(arena.reserved());
        arena.commit(0, 1);
        arena.commitTextAreas();
        const FixedEntry row{0x128, "menu/campaign", c.expected};
        const uintptr_t slot = arena.base() + row.offset;
        const uint64_t shown = arena.farText(c.shown);
        ScanArena::put(slot, arena.farText(c.key));
        ScanArena::put(slot + 8, shown);

        visitFixedEntry(scanTestCatalog(), arena.base(), row);
        const uint64_t expected =
            c.exchanged ? reinterpret_cast<uint64_t>(translationOf("menu/campaign")) : shown;
        EXPECT_EQ(ScanArena::get(slot + 8), expected);
        EXPECT_EQ(g_menuMask.load() & 1, c.exchanged ? 1u : 0u);
        g_menuMask = 0;
        // Once exchanged, the translation stays and is not counted again.
        const uint64_t count = g_translatedCount.load();
        visitFixedEntry(scanTestCatalog(), arena.base(), row);
        EXPECT_EQ(ScanArena::get(slot + 8), expected);
        EXPECT_EQ(g_translatedCount.load(), count);
    }
}

}  // namespace
}  // namespace dx::loader
