#include "loader/fonts/font_thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "loader/fonts/font_release_data.h"
#include "loader/scan/text_swap.h"
#include "tests/loader/catalog_bytes.h"
#include "tests/loader/fonts/font_fixture.h"

namespace dx::loader {
namespace {

using test::FontSlotsAndLog;
using test::GameFonts;
using test::recordAt;
using test::ScanArena;

constexpr uint64_t kSteamRecords[2] = {0x200CE380, 0x200CE3A0};
constexpr uint64_t kXboxRecords[2] = {0x200E47C0, 0x200E47E0};
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

// Time that passes only when the thread sleeps; `onSleep` sees the time since the start after each
// sleep and may change the world. A thread that runs past `limit` is stopped with an exception.
class TestClock final : public FontClock {
  public:
    uint64_t now() override { return now_; }
    // Lets time pass without the thread.
    void skip(uint64_t milliseconds) { now_ += milliseconds; }
    void sleep(uint32_t milliseconds) override {
        now_ += milliseconds;
        if (elapsed() > limit)
            throw std::runtime_error("the font thread did not end");
        if (onSleep)
            onSleep(elapsed());
    }
    uint64_t elapsed() const { return now_ - kStart; }
    uint64_t at(uint64_t tick) const { return tick - kStart; }

    std::function<void(uint64_t)> onSleep;
    uint64_t limit = 300000;

  private:
    static constexpr uint64_t kStart = 7000000;
    uint64_t now_ = kStart;
};

// The game's pool allocation at a build's real offsets (about 152 GB of address space, a few pages
// committed), beginning with a committed page as the game's does; its fonts' names and bytes at
// 0x20400000.
class GamePool {
  public:
    explicit GamePool(const BuildProfile& row)
        : arena(test::gameLayout(row)), fonts(arena, 0x20400000 / 4096) {
        arena.commit(0, 1);
    }
    uintptr_t at(uint64_t offset) const { return arena.base() + offset; }
    void putRecord(uint64_t offset, int slot) const {
        arena.commit(offset / 4096, 1);
        test::putRecord(at(offset), fonts.record(slot));
    }
    uint64_t dataAt(uint64_t offset) const { return recordAt(at(offset)).data; }

    ScanArena arena;
    GameFonts fonts;
};

// The early menu entries' keys with the translation of their one English text.
const Catalog& earlyEntryCatalog() {
    static const std::string bytes = test::catalogBytes(test::sortedByKeyHash({
        {.key = "lua_menu/launch_cp", .variants = {{"CAMPAIGN", "HAREKÂT"}}},
        {.key = "menu_sp/campaign", .variants = {{"CAMPAIGN", "HAREKÂT"}}},
    }));
    static const Catalog catalog = [] {
        Catalog loaded;
        EXPECT_TRUE(loaded.load(bytes.data(), bytes.size()));
        return loaded;
    }();
    return catalog;
}

class FontThreadTest : public ::testing::Test {
  protected:
    ~FontThreadTest() override { g_menuMask = 0; }
    FontSlotsAndLog slots_;
};

// The Steam build's thread patches its records whenever they appear within its 25 seconds, logs
// nothing on its way and then ends. (Once both are done the test lets most of the time pass
// without the thread.)
TEST_F(FontThreadTest, TheSteamBuildPatchesItsRecordsWithin25Seconds) {
    const BuildProfile& row = profileOf(BuildRow::Steam);
    GamePool pool(row);
    pool.putRecord(kSteamRecords[1], 1);
    TestClock clock;
    FontThread thread(row, earlyEntryCatalog(), clock);
    uint64_t font1DoneAt = kNever;
    clock.onSleep = [&](uint64_t elapsed) {
        if (thread.records().done(1) && font1DoneAt == kNever)
            font1DoneAt = elapsed;
        if (elapsed == 3000)
            pool.putRecord(kSteamRecords[0], 0);
        if (elapsed == 3010 && thread.records().allDone())
            clock.skip(24900 - elapsed);
    };
    thread.run();
    EXPECT_EQ(font1DoneAt, 10u);  // after the first pass
    EXPECT_EQ(clock.elapsed(), 25000u);
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        EXPECT_TRUE(thread.records().done(slot));
        EXPECT_EQ(pool.dataAt(kSteamRecords[slot]), slots_.replacement(slot));
        EXPECT_EQ(slots_.patchedEvents(slot), 0u);
    }
}

// The six early entries hold their keys and the header-form texts of the release data: the two
// whose record has one English text turn Turkish through the expected text, the others (no record
// here) stay as they are. Needs the fixed-entry visit of the string tables.
TEST_F(FontThreadTest, TheSteamBuildTranslatesTheEarlyMenuEntries) {
    const BuildProfile& row = profileOf(BuildRow::Steam);
    GamePool pool(row);
    uintptr_t values[kEarlyMenuEntryCount] = {};
    for (int i = 0; i < kEarlyMenuEntryCount; ++i) {
        const FixedEntry& entry = kEarlyMenuEntries[i];
        ASSERT_FALSE(entry.expected.empty()) << entry.key;
        const size_t page = entry.offset / 4096;
        pool.arena.commit(page, 1);
        const uintptr_t key = pool.arena.page(page) + (entry.offset % 4096 < 0x800 ? 0x900 : 0x100);
        std::memcpy(reinterpret_cast<void*>(key), entry.key.data(), entry.key.size() + 1);
        values[i] = key + 0x80;
        std::memcpy(reinterpret_cast<void*>(values[i]), entry.expected.data(),
                    entry.expected.size());
        ScanArena::put(pool.at(entry.offset), key);
        ScanArena::put(pool.at(entry.offset) + 8, values[i]);
    }
    TestClock clock;
    clock.limit = 100;  // a few passes are enough
    FontThread thread(row, earlyEntryCatalog(), clock);
    EXPECT_THROW(thread.run(), std::runtime_error);
    for (int i = 0; i < kEarlyMenuEntryCount; ++i) {
        const FixedEntry& entry = kEarlyMenuEntries[i];
        const CatalogRecord* record = earlyEntryCatalog().findByKey(entry.key.data());
        const uint64_t expected =
            record != nullptr ? reinterpret_cast<uint64_t>(record->primaryVariants[0].translation)
                              : values[i];
        EXPECT_EQ(ScanArena::get(pool.at(entry.offset) + 8), expected) << entry.key;
    }
}

// The Xbox PC build's thread patches both records at once but runs on until the main menu is
// Turkish and 25 seconds have passed, whichever comes last; it logs nothing.
TEST_F(FontThreadTest, TheXboxBuildRunsUntilTheMenuIsTurkishAnd25SecondsHavePassed) {
    struct Case {
        uint64_t menuTurkishAt;
        uint64_t endsAt;
    };
    for (const Case c : {Case{1000, 25000}, Case{40000, 40000}}) {
        SCOPED_TRACE(c.menuTurkishAt);
        g_menuMask = 0;
        const BuildProfile& row = profileOf(BuildRow::XboxPc);
        GamePool pool(row);
        for (int slot = 0; slot < kFontSlotCount; ++slot)
            pool.putRecord(kXboxRecords[slot], slot);
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        uint64_t doneAt = kNever;
        clock.onSleep = [&](uint64_t elapsed) {
            if (thread.records().allDone() && doneAt == kNever)
                doneAt = elapsed;
            if (elapsed >= c.menuTurkishAt)
                g_menuMask = kAllMenuEntries;
        };
        thread.run();
        EXPECT_EQ(doneAt, 25u);  // after the first turn
        EXPECT_EQ(clock.elapsed(), c.endsAt);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            EXPECT_EQ(pool.dataAt(kXboxRecords[slot]), slots_.replacement(slot));
            EXPECT_EQ(slots_.patchedEvents(slot), 0u);
        }
    }
}

// Row 3's pool allocation exists only from 5 seconds on: it is adopted then, and the thread's 120
// seconds count from the adoption. With records in place (one at an offset of the other font, one
// only the window search finds) the thread ends in the first turn after the adoption.
TEST(FontThreadRow3Test, APoolThatAppearsLateIsAdoptedThenAndItsTimeCountsFromThere) {
    for (const bool withRecords : {false, true}) {
        SCOPED_TRACE(withRecords ? "with records" : "without records");
        FontSlotsAndLog slots;
        const BuildProfile& row = kBuildTable[3];
        std::optional<GamePool> pool;
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        clock.onSleep = [&](uint64_t elapsed) {
            if (elapsed == 5000) {
                pool.emplace(row);
                if (withRecords) {
                    pool->putRecord(kSteamRecords[1], 0);
                    pool->putRecord(0x20123450, 1);
                }
            }
        };
        thread.run();
        ASSERT_TRUE(thread.adoptedBase());
        EXPECT_EQ(*thread.adoptedBase(), pool->arena.base());
        EXPECT_EQ(clock.at(thread.adoptedAt()), 5000u);
        EXPECT_EQ(clock.elapsed(), withRecords ? 5000u : 125000u);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            EXPECT_EQ(thread.records().done(slot), withRecords);
            EXPECT_EQ(slots.patchedEvents(slot), withRecords ? 1u : 0u);
        }
        if (withRecords) {
            EXPECT_EQ(pool->dataAt(kSteamRecords[1]), slots.replacement(0));
            EXPECT_EQ(pool->dataAt(0x20123450), slots.replacement(1));
        }
    }
}

}  // namespace
}  // namespace dx::loader
