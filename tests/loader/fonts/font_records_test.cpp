#include "loader/fonts/font_records.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "tests/loader/fonts/font_fixture.h"

namespace dx::loader {
namespace {

using test::FontSlotsAndLog;
using test::GameFonts;
using test::putRecord;
using test::recordAt;
using test::ScanArena;

// A small reservation: page 0 committed, the records on page 2, the names and font bytes from page
// 4 on, the rest reserved.
class FontMemory {
  public:
    FontMemory() : fonts(arena, 4) {
        arena.commit(0, 3);
        for (int slot = 0; slot < kFontSlotCount; ++slot)
            putRecord(record(slot), fonts.record(slot));
    }
    uintptr_t base() const { return arena.base(); }
    uintptr_t record(int slot) const { return arena.page(2) + 0x380 + 32 * slot; }

    ScanArena arena;
    GameFonts fonts;
};

TEST(FontRecordsTest, TheRecordOfTheGamesOwnFontIsPointedAtTheReplacementOnce) {
    FontSlotsAndLog slots;
    FontMemory memory;
    FontRecords records;
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        EXPECT_TRUE(records.tryPatchFontRecord(memory.base(), memory.record(slot), slot));
        const FontRecord after = recordAt(memory.record(slot));
        EXPECT_EQ(after.data, slots.replacement(slot));
        EXPECT_EQ(after.name, memory.fonts.name(slot));
        EXPECT_EQ(after.size, test::gameFontBytes(slot).size());
        EXPECT_EQ(after.state, 0u);
        EXPECT_TRUE(records.done(slot));
        EXPECT_EQ(slots.patchedEvents(slot), 1u);
        // A done font is not looked at again.
        EXPECT_FALSE(records.tryPatchFontRecord(memory.base(), memory.record(slot), slot));
        EXPECT_EQ(slots.patchedEvents(slot), 1u);
    }
    EXPECT_TRUE(records.allDone());
    EXPECT_FALSE(records.anyPending());
}

// Records the loader must not change: each case changes one thing about the game's record of font
// 0, its memory or the loader's slot; the record then keeps its data pointer and nothing is logged.
TEST(FontRecordsTest, RecordsThatAreNotTheGamesUnusedOwnFontAreLeftAlone) {
    static const char kOutsideName[] = "fonts/body_regular.ttf";
    const auto keep = [](const FontMemory&, FontRecord&) {};
    const auto nothing = [](FontMemory&) {};
    struct Case {
        const char* name;
        std::function<void(const FontMemory&, FontRecord&)> changeRecord;
        std::function<void(FontMemory&)> changeMemory;
        bool done;  // the game already uses the font
    };
    const Case cases[] = {
        {"size differs", [](const FontMemory&, FontRecord& r) { r.size += 8; }, nothing, false},
        {"font bytes already replaced", keep, [](FontMemory& m) { m.fonts.flipByte(0); }, false},
        {"state word non-zero", [](const FontMemory&, FontRecord& r) { r.state = 1; }, nothing,
         true},
        {"another file's name",
         [](const FontMemory& m, FontRecord& r) { r.name = m.fonts.name(1); }, nothing, false},
        {"name outside the allocation",
         [](const FontMemory&, FontRecord& r) {
             r.name = reinterpret_cast<uint64_t>(kOutsideName);
         },
         nothing, false},
        {"font bytes run past the committed memory",
         [](const FontMemory& m, FontRecord& r) {
             r.data = m.arena.page(4 + GameFonts::kPages) - r.size + 8;
         },
         nothing, false},
        {"record in read-only memory", keep,
         [](FontMemory& m) {
             DWORD old;
             VirtualProtect(reinterpret_cast<void*>(m.arena.page(2)), 4096, PAGE_READONLY, &old);
         },
         false},
        {"slot invalid", keep, [](FontMemory&) { g_fontSlots[0].valid = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontSlotsAndLog slots;
        FontMemory memory;
        FontRecord record = memory.fonts.record(0);
        c.changeRecord(memory, record);
        putRecord(memory.record(0), record);
        c.changeMemory(memory);

        FontRecords records;
        EXPECT_EQ(records.tryPatchFontRecord(memory.base(), memory.record(0), 0), c.done);
        EXPECT_EQ(records.done(0), c.done);
        EXPECT_EQ(recordAt(memory.record(0)).data, record.data);
        EXPECT_EQ(slots.patchedEvents(0), 0u);
    }
}

// A record whose font bytes do not hash to the expected digest stays pending: once the game's own
// bytes are back, the next try exchanges it.
TEST(FontRecordsTest, ADigestMismatchLeavesTheFontPending) {
    FontSlotsAndLog slots;
    FontMemory memory;
    FontRecords records;
    memory.fonts.flipByte(1);
    EXPECT_FALSE(records.tryPatchFontRecord(memory.base(), memory.record(1), 1));
    EXPECT_TRUE(records.pending(1));
    EXPECT_EQ(recordAt(memory.record(1)).data, memory.fonts.data(1));
    memory.fonts.flipByte(1);
    EXPECT_TRUE(records.tryPatchFontRecord(memory.base(), memory.record(1), 1));
    EXPECT_EQ(recordAt(memory.record(1)).data, slots.replacement(1));
}

// The game changes its record between the loader's copy and the exchange: the exchange is refused
// and the record stays as the game left it.
TEST(FontRecordsTest, TheExchangeIsRefusedWhenTheLiveRecordChangedAfterTheCopy) {
    struct Case {
        const char* name;
        std::function<void(FontRecord&)> change;
    };
    const Case cases[] = {
        {"the game started to use it", [](FontRecord& r) { r.state = 1; }},
        {"another name", [](FontRecord& r) { r.name += 0x100; }},
        {"another size", [](FontRecord& r) { r.size -= 8; }},
        {"another data pointer", [](FontRecord& r) { r.data += 4096; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontSlotsAndLog slots;
        FontMemory memory;
        const FontRecord copy = recordAt(memory.record(0));
        FontRecord live = copy;
        c.change(live);
        putRecord(memory.record(0), live);
        EXPECT_FALSE(patchFontRecord(memory.record(0), copy, 0));
        EXPECT_EQ(recordAt(memory.record(0)).data, live.data);
    }
    FontSlotsAndLog slots;
    FontMemory memory;
    EXPECT_TRUE(patchFontRecord(memory.record(0), recordAt(memory.record(0)), 0));
    EXPECT_EQ(recordAt(memory.record(0)).data, slots.replacement(0));
    EXPECT_EQ(slots.patchedEvents(0), 0u);  // logging is the caller's
}

// The search finds records by their size word anywhere in the writable memory of its window, also
// one that begins in the last word of a 4 KiB step; it skips read-only memory and stops at the
// window's end.
TEST(FontRecordsTest, TheSearchFindsRecordsInWritableMemoryOfItsWindow) {
    FontSlotsAndLog slots;
    FontMemory memory;
    ScanArena& arena = memory.arena;
    arena.commit(40, 4);
    arena.commit(50, 1, PAGE_READONLY);
    // Font 0: a stray size word first, then the record across the boundary of pages 40 and 41.
    ScanArena::put(arena.page(40) + 0x10, test::gameFontBytes(0).size());
    const uintptr_t boundary = arena.page(41) - 8;
    putRecord(boundary, memory.fonts.record(0));
    // Font 1: one copy in read-only memory and one beyond the window, neither found.
    DWORD old;
    VirtualProtect(reinterpret_cast<void*>(arena.page(50)), 4096, PAGE_READWRITE, &old);
    putRecord(arena.page(50) + 0x40, memory.fonts.record(1));
    VirtualProtect(reinterpret_cast<void*>(arena.page(50)), 4096, PAGE_READONLY, &old);
    arena.commit(60, 1);
    putRecord(arena.page(60) + 0x40, memory.fonts.record(1));

    FontRecords records;
    records.searchFontRecords(memory.base(), 40 * 4096, 60 * 4096);
    EXPECT_TRUE(records.done(0));
    EXPECT_EQ(recordAt(boundary).data, slots.replacement(0));
    EXPECT_EQ(slots.patchedEvents(0), 1u);
    EXPECT_TRUE(records.pending(1));
    EXPECT_EQ(recordAt(arena.page(50) + 0x40).data, memory.fonts.data(1));
    EXPECT_EQ(recordAt(arena.page(60) + 0x40).data, memory.fonts.data(1));

    // The window that holds it finds the second font.
    records.searchFontRecords(memory.base(), 60 * 4096, 61 * 4096);
    EXPECT_TRUE(records.allDone());
    EXPECT_EQ(recordAt(arena.page(60) + 0x40).data, slots.replacement(1));
}

}  // namespace
}  // namespace dx::loader
