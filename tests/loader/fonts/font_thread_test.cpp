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
#include "tests/loader/fonts/font_fixture.h"

namespace dx::loader {
namespace {

using test::earlyEntryCatalog;
using test::FontSlotsAndLog;
using test::GameFonts;
using test::GamePool;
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

// The six early entries in `pool`, each holding its key and the header-form text of the release
// data; returns the value pointers they hold.
std::vector<uintptr_t> putEarlyEntries(const GamePool& pool) {
    std::vector<uintptr_t> values;
    for (const FixedEntry& entry : kEarlyMenuEntries) {
        EXPECT_FALSE(entry.expected.empty()) << entry.key;
        const size_t page = entry.offset / 4096;
        pool.arena.commit(page, 1);
        const uintptr_t key = pool.arena.page(page) + (entry.offset % 4096 < 0x800 ? 0x900 : 0x100);
        std::memcpy(reinterpret_cast<void*>(key), entry.key.data(), entry.key.size() + 1);
        values.push_back(key + 0x80);
        std::memcpy(reinterpret_cast<void*>(values.back()), entry.expected.data(),
                    entry.expected.size());
        ScanArena::put(pool.at(entry.offset), key);
        ScanArena::put(pool.at(entry.offset) + 8, values.back());
    }
    return values;
}

// Expects the early entries of `pool` Turkish where the catalog translates them and unchanged
// (`values`, from putEarlyEntries) where it does not.
void expectEarlyEntriesTurkish(const GamePool& pool, const std::vector<uintptr_t>& values) {
    for (int i = 0; i < kEarlyMenuEntryCount; ++i) {
        const FixedEntry& entry = kEarlyMenuEntries[i];
        const CatalogRecord* record = earlyEntryCatalog().findByKey(entry.key.data());
        const uint64_t expected =
            record != nullptr ? reinterpret_cast<uint64_t>(record->primaryVariants[0].translation)
                              : values[i];
        EXPECT_EQ(ScanArena::get(pool.at(entry.offset) + 8), expected) << entry.key;
    }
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

// The Steam build's pool allocation may come into existence while the thread runs, or be released
// and reserved again at another address; records that become valid in it at any moment are
// exchanged in the pass after (10 ms).
TEST_F(FontThreadTest, TheSteamBuildFollowsAPoolThatAppearsOrMovesWhileItRuns) {
    struct Case {
        const char* what;
        bool poolAtStart;
        uint64_t newPoolAt;  // kNever: none
        uint64_t recordsAt;
    };
    const BuildProfile& row = profileOf(BuildRow::Steam);
    // Moments between the thread's walks of the whole address space (every 100 ms).
    for (const Case c : {Case{"appears at 3.05 s with its records", false, 3050, 3050},
                         Case{"moves at 3.05 s, records 20 ms later", true, 3050, 3070},
                         Case{"records at 12.34 s in the first pool", true, kNever, 12340}}) {
        SCOPED_TRACE(c.what);
        std::optional<GamePool> pool, moved;
        if (c.poolAtStart)
            pool.emplace(row);
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        uint64_t doneAt[kFontSlotCount] = {kNever, kNever};
        clock.onSleep = [&](uint64_t elapsed) {
            for (int slot = 0; slot < kFontSlotCount; ++slot)
                if (thread.records().done(slot) && doneAt[slot] == kNever)
                    doneAt[slot] = elapsed;
            if (elapsed == c.newPoolAt) {
                // The new one is reserved while the old one still exists: another address.
                moved.emplace(row);
                pool.reset();
            }
            if (elapsed == c.recordsAt)
                for (int slot = 0; slot < kFontSlotCount; ++slot)
                    (moved ? moved : pool)->putRecord(kSteamRecords[slot], slot);
        };
        thread.run();
        const GamePool& last = *(moved ? moved : pool);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            EXPECT_EQ(doneAt[slot], c.recordsAt + 10);
            EXPECT_EQ(last.dataAt(kSteamRecords[slot]), slots_.replacement(slot));
        }
    }
}

// The six early entries hold their keys and the header-form texts of the release data: the two
// whose record has one English text turn Turkish through the expected text, the others (no record
// here) stay as they are. Needs the fixed-entry visit of the string tables.
TEST_F(FontThreadTest, TheSteamBuildTranslatesTheEarlyMenuEntries) {
    const BuildProfile& row = profileOf(BuildRow::Steam);
    GamePool pool(row);
    const std::vector<uintptr_t> values = putEarlyEntries(pool);
    TestClock clock;
    clock.limit = 100;  // a few passes are enough
    FontThread thread(row, earlyEntryCatalog(), clock);
    EXPECT_THROW(thread.run(), std::runtime_error);
    expectEarlyEntriesTurkish(pool, values);
}

// Once both fonts are patched the thread stops looking for pools, but a pool that moves later must
// still be found: its early entries are the main menu's. Beside the pool lies a large allocation
// that reaches as far as the records: a private reservation never committed, a mapped reservation
// (as the system's control-flow-guard bitmap is in every process) or another committed allocation
// without records. None of them may stop the search for the moved pool.
TEST_F(FontThreadTest, TheSteamBuildFindsAPoolThatMovesAfterBothFontsArePatched) {
    constexpr size_t kBesideSize = 0x20100000;
    const BuildProfile& row = profileOf(BuildRow::Steam);
    const std::function<test::OwnedAllocation()> besides[] = {
        [] { return test::reservation(kBesideSize, false); },
        [] { return test::mappedReservation(kBesideSize); },
        [] { return test::reservation(kBesideSize, true); },
    };
    for (size_t b = 0; b < std::size(besides); ++b) {
        SCOPED_TRACE(testing::Message() << "beside " << b);
        const auto beside = besides[b]();
        ASSERT_TRUE(beside);
        std::optional<GamePool> pool(std::in_place, row), moved;
        for (int slot = 0; slot < kFontSlotCount; ++slot)
            pool->putRecord(kSteamRecords[slot], slot);
        std::vector<uintptr_t> values;
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        clock.onSleep = [&](uint64_t elapsed) {
            if (elapsed == 10) {
                EXPECT_TRUE(thread.records().allDone());
            }
            if (elapsed == 3050) {
                // The new one is reserved while the old one still exists: another address.
                moved.emplace(row);
                pool.reset();
                values = putEarlyEntries(*moved);
            }
        };
        thread.run();
        ASSERT_TRUE(moved);
        expectEarlyEntriesTurkish(*moved, values);
    }
}

// The Xbox PC build's thread patches both records at once but runs on until the main menu is
// Turkish and 25 seconds have passed, whichever comes last; it logs nothing. A slot without a valid
// replacement font (missing: all zero; invalid: valid flag 0) is never done and must not hold the
// thread: it ends as when both fonts are done, and that font's record is left alone.
TEST_F(FontThreadTest, TheXboxBuildRunsUntilTheMenuIsTurkishAnd25SecondsHavePassed) {
    struct Case {
        uint64_t menuTurkishAt;
        uint64_t endsAt;
        int badSlot;  // -1: both valid
        bool missing;
    };
    for (const Case c : {Case{1000, 25000, -1, false}, Case{40000, 40000, -1, false},
                         Case{1000, 25000, 1, true}, Case{40000, 40000, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.menuTurkishAt << " bad slot " << c.badSlot);
        g_menuMask = 0;
        FontSlotsAndLog slots;
        if (c.badSlot >= 0) {
            if (c.missing)
                g_fontSlots[c.badSlot] = {};
            else
                g_fontSlots[c.badSlot].valid = 0;
        }
        const BuildProfile& row = profileOf(BuildRow::XboxPc);
        GamePool pool(row);
        for (int slot = 0; slot < kFontSlotCount; ++slot)
            pool.putRecord(kXboxRecords[slot], slot);
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        uint64_t doneAt = kNever;
        clock.onSleep = [&](uint64_t elapsed) {
            if (!thread.records().anyPending() && doneAt == kNever)
                doneAt = elapsed;
            if (elapsed >= c.menuTurkishAt)
                g_menuMask = kAllMenuEntries;
        };
        thread.run();
        EXPECT_EQ(doneAt, 25u);  // after the first turn
        EXPECT_EQ(clock.elapsed(), c.endsAt);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            EXPECT_EQ(thread.records().done(slot), slot != c.badSlot);
            EXPECT_EQ(pool.dataAt(kXboxRecords[slot]),
                      slot == c.badSlot ? pool.fonts.data(slot) : slots.replacement(slot));
            EXPECT_EQ(slots.patchedEvents(slot), 0u);
        }
    }
}

// Row 3's pool allocation exists only from 5 seconds on: it is adopted then, and the thread's 120
// seconds count from the adoption. With records in place (one at an offset of the other font, one
// only the window search finds) the thread ends in the first turn after the adoption, also when
// one slot has no valid font (that record is left alone).
TEST(FontThreadRow3Test, APoolThatAppearsLateIsAdoptedThenAndItsTimeCountsFromThere) {
    struct Case {
        bool withRecords;
        int invalidSlot;  // -1: both valid
        uint64_t endsAt;
    };
    for (const Case c : {Case{false, -1, 125000}, Case{true, -1, 5000}, Case{true, 1, 5000}}) {
        SCOPED_TRACE(testing::Message()
                     << "records " << c.withRecords << " invalid slot " << c.invalidSlot);
        FontSlotsAndLog slots;
        if (c.invalidSlot >= 0)
            g_fontSlots[c.invalidSlot].valid = 0;
        const BuildProfile& row = kBuildTable[3];
        std::optional<GamePool> pool;
        TestClock clock;
        FontThread thread(row, earlyEntryCatalog(), clock);
        const uint64_t recordOffsets[kFontSlotCount] = {kSteamRecords[1], 0x20123450};
        clock.onSleep = [&](uint64_t elapsed) {
            if (elapsed == 5000) {
                pool.emplace(row);
                if (c.withRecords)
                    for (int slot = 0; slot < kFontSlotCount; ++slot)
                        pool->putRecord(recordOffsets[slot], slot);
            }
        };
        thread.run();
        ASSERT_TRUE(thread.adoptedBase());
        EXPECT_EQ(*thread.adoptedBase(), pool->arena.base());
        EXPECT_EQ(clock.at(thread.adoptedAt()), 5000u);
        EXPECT_EQ(clock.elapsed(), c.endsAt);
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            const bool patched = c.withRecords && slot != c.invalidSlot;
            EXPECT_EQ(thread.records().done(slot), patched);
            EXPECT_EQ(slots.patchedEvents(slot), patched ? 1u : 0u);
            if (c.withRecords) {
                EXPECT_EQ(pool->dataAt(recordOffsets[slot]),
                          patched ? slots.replacement(slot) : pool->fonts.data(slot));
            }
        }
    }
}

}  // namespace
}  // namespace dx::loader
