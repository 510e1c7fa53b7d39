#include "loader/scan/scan_pass.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loader/build_table.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/page_translation.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace dx::loader {
namespace {

using test::ScanArena;
using test::scanTestCatalog;
using test::translationOf;
using test::wordOf;

// The pool allocation of the build in row 1 (scanMode 0): the real offsets, in a reservation of
// about 152 GB with a few pages committed.
class ScanPassTest : public ::testing::Test {
  protected:
    ScanPassTest() : row_(kBuildTable[1]), arena_(test::gameLayout(row_)) {
        arena_.commit(arena_.layout().entryFirst, 4);
        arena_.commitTextAreas();
    }

    // Puts entry `k` (key word k, value word k + 1) of entry page `page`; returns the value.
    uint64_t entry(size_t page, size_t k, const std::string& key, const std::string& english) {
        const uint64_t value = arena_.farText(english);
        ScanArena::putEntry(arena_.entryPage(page), k, arena_.farText(key), value);
        return value;
    }
    const char* value(size_t page, size_t k) const {
        return reinterpret_cast<const char*>(ScanArena::valueOf(arena_.entryPage(page), k));
    }
    void pass() { runScanPass(scanTestCatalog(), row_, row_.entryWindowSize, cache_); }

    const BuildProfile& row_;
    ScanArena arena_;
    PageCache cache_;
};

TEST_F(ScanPassTest, TheReservationOfTheGameLayoutWorks) {
    ASSERT_TRUE(arena_.reserved());
    const auto window = queryRegion(arena_.entryPage(0));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->allocationBase, arena_.base());
    EXPECT_TRUE(window->writable());
}

// A pass finds the allocation by the row's offsets and translates a table page and an entry whose
// key is the last word of the page before. What the game writes back in English is Turkish again
// after the next pass, even when the page is byte for byte as the first pass saw it. Pages are
// remembered once a pass finds nothing to do on them; a pending page never is.
TEST_F(ScanPassTest, PassTranslatesCachesAndTranslatesAgainWhatTheGameRewrote) {
    ASSERT_TRUE(arena_.reserved());
    // Main-menu and settings keys: their translations in place still count as recognised keys, so
    // the page stays a table after it was translated.
    const char* keys[] = {"menu/campaign", "menu/multiplayer", "lua_menu/coop_caps",
                          "lua_menu/gamepad"};
    const char* sources[] = {"Campaign", "Multiplayer", "CO-OP", "Gamepad"};
    // Page 0: a table of four keys.
    uint64_t english[4];
    for (size_t i = 0; i < 4; ++i)
        english[i] = entry(0, 2 * i + 1, keys[i], sources[i]);
    // Page 1: four keys, the first one's key in the last word of page 0 (the prefix word).
    for (size_t i = 0; i < 4; ++i)
        entry(1, 2 * i, keys[i], sources[i]);
    // Page 2: three keys, no table and no proof in scanMode 0: pending.
    for (size_t i = 0; i < 3; ++i)
        entry(2, 2 * i + 1, keys[i], sources[i]);

    pass();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(value(0, 2 * i + 1), translationOf(keys[i])) << i;
        EXPECT_EQ(value(1, 2 * i), translationOf(keys[i])) << i;
    }
    EXPECT_STREQ(value(2, 1), "Campaign");

    // The game puts all four English pointers back: the page is exactly as the first pass saw it,
    // and is translated again.
    for (size_t i = 0; i < 4; ++i)
        ScanArena::put(arena_.entryPage(0) + 8 * (2 * i + 1), english[i]);
    pass();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(value(0, 2 * i + 1), translationOf(keys[i])) << i;

    // A pass with nothing to exchange remembers the translated pages; the pending one never.
    pass();
    EXPECT_EQ(cache_.count(arena_.entryPage(0)), 1u);
    EXPECT_EQ(cache_.count(arena_.entryPage(1)), 1u);
    EXPECT_EQ(cache_.count(arena_.entryPage(2)), 0u);

    // A new English text in one slot changes the page's digest: it is looked at again.
    ScanArena::put(arena_.entryPage(0) + 8 * 3, arena_.farText("Multiplayer"));
    pass();
    EXPECT_EQ(value(0, 3), translationOf("menu/multiplayer"));
}

// Only writable regions are walked: a guard page keeps its guard (touching it would clear the flag
// and fault the game's own use of it), and a cached entry for it stays as it was.
TEST_F(ScanPassTest, GuardPagesAreNotTouched) {
    ASSERT_TRUE(arena_.reserved());
    const uintptr_t page = arena_.entryPage(0);
    VirtualAlloc(reinterpret_cast<void*>(page), ScanArena::kPage, MEM_COMMIT,
                 PAGE_READWRITE | PAGE_GUARD);
    pass();
    const auto region = queryRegion(page);
    ASSERT_TRUE(region);
    EXPECT_NE(region->protect & PAGE_GUARD, 0u);
}

// The game decommits and recommits entry pages and text pages while passes run: no pass faults,
// and once the memory stays, the next passes translate everything.
TEST_F(ScanPassTest, DecommitAndRecommitDuringPasses) {
    ASSERT_TRUE(arena_.reserved());
    const char* keys[] = {"weapon/rifle_a", "weapon/rifle_b", "weapon/rifle_c", "weapon/rifle_d"};
    const size_t valuePage = arena_.layout().farFirst + 8;
    auto layOut = [&] {
        arena_.commit(arena_.layout().entryFirst, 1);
        arena_.commit(valuePage, 1);
        const char* sources[] = {"Rifle A", "Rifle B", "Rifle C", "Rifle D"};
        for (size_t i = 0; i < 4; ++i) {
            const uintptr_t text = arena_.page(valuePage) + 16 * i;
            std::memcpy(reinterpret_cast<void*>(text), sources[i], 8);
            ScanArena::putEntry(arena_.entryPage(0), 2 * i + 1, arena_.farText(keys[i]), text);
        }
    };
    layOut();
    std::atomic<bool> stop{false};
    std::thread chaos([&] {
        for (int turn = 0; !stop; ++turn) {
            arena_.decommit(turn % 2 == 0 ? arena_.layout().entryFirst : valuePage, 1);
            Sleep(1);
            layOut();
        }
    });
    for (int i = 0; i < 200; ++i) {
        pass();
        if (i % 20 == 0)
            cache_.clear();
    }
    stop = true;
    chaos.join();

    layOut();
    cache_.clear();
    pass();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(value(0, 2 * i + 1), translationOf(keys[i])) << keys[i];
}

// Other allocations of the same shape: one without a committed far area (not a pool: passed
// over) and a second pool. The pass walks on after each allocation it looked at and translates both
// pools; the walks inside a pool tell it where the pool ends, and nothing beyond is skipped.
TEST_F(ScanPassTest, EveryPoolAllocationIsScanned) {
    ScanArena notPool(test::gameLayout(row_));
    ScanArena second(test::gameLayout(row_));
    ASSERT_TRUE(arena_.reserved() && notPool.reserved() && second.reserved());
    notPool.commit(notPool.layout().entryFirst, 1);
    second.commit(second.layout().entryFirst, 1);
    second.commitTextAreas();
    const char* keys[] = {"menu/campaign", "menu/multiplayer", "lua_menu/coop_caps",
                          "lua_menu/gamepad"};
    const char* sources[] = {"Campaign", "Multiplayer", "CO-OP", "Gamepad"};
    for (ScanArena* pool : {&arena_, &second}) {
        for (size_t i = 0; i < 4; ++i)
            ScanArena::putEntry(pool->entryPage(0), 2 * i + 1, pool->farText(keys[i]),
                                pool->farText(sources[i]));
    }
    pass();
    for (const ScanArena* pool : {&arena_, &second}) {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(
                reinterpret_cast<const char*>(ScanArena::valueOf(pool->entryPage(0), 2 * i + 1)),
                translationOf(keys[i]))
                << (pool == &arena_ ? "first pool, " : "second pool, ") << keys[i];
    }
}

// The page digest of the page cache. One changed byte, at the first and last byte of the first
// word, the first byte of the second, the page's last byte or in the prefix word, changes it; so do
// two exchanged words; equal pages with equal prefixes give equal digests, wherever they lie; it is
// never 0, the digest of a page with nothing to do.
TEST(PageDigestTest, OneChangedByteChangesIt) {
    struct Page {
        const char* name;
        uint64_t prefix;
        std::vector<uint64_t> words;
    };
    std::mt19937_64 random(26);
    std::vector<uint64_t> randomWords(kPageWords);
    for (uint64_t& word : randomWords)
        word = random();
    const Page pages[] = {
        {"random words", random(), randomWords},
        {"zero page, zero prefix", 0, std::vector<uint64_t>(kPageWords, 0)},
        {"all ones", ~uint64_t{0}, std::vector<uint64_t>(kPageWords, ~uint64_t{0})},
    };
    enum class Where { Page, Prefix };
    struct Change {
        const char* name;
        Where where;
        size_t byte;  // of the page or of the prefix word
    };
    const Change changes[] = {
        {"page byte 0", Where::Page, 0},        {"page byte 7", Where::Page, 7},
        {"page byte 8", Where::Page, 8},        {"page byte 4,095", Where::Page, 4095},
        {"prefix byte 0", Where::Prefix, 0},    {"prefix byte 7", Where::Prefix, 7},
        {"page byte 2,048", Where::Page, 2048}, {"page byte 4,088", Where::Page, 4088},
    };
    std::set<uint64_t> seen;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        const uint64_t digest = pageDigest(page.prefix, page.words.data());
        EXPECT_NE(digest, 0u);
        EXPECT_TRUE(seen.insert(digest).second);
        const std::vector<uint64_t> copy = page.words;  // an equal page elsewhere
        EXPECT_EQ(pageDigest(page.prefix, copy.data()), digest);

        for (const Change& change : changes) {
            for (const unsigned flip : {0x01u, 0x80u, 0xFFu}) {
                SCOPED_TRACE(testing::Message() << change.name << " ^ " << flip);
                std::vector<uint64_t> words = page.words;
                uint64_t prefix = page.prefix;
                auto* bytes = change.where == Where::Page
                                  ? reinterpret_cast<unsigned char*>(words.data())
                                  : reinterpret_cast<unsigned char*>(&prefix);
                bytes[change.byte] ^= static_cast<unsigned char>(flip);
                const uint64_t changed = pageDigest(prefix, words.data());
                EXPECT_NE(changed, digest);
                EXPECT_NE(changed, 0u);
                EXPECT_TRUE(seen.insert(changed).second);
            }
        }
    }

    // Two different words exchanged, in neighbouring lanes and within one lane.
    for (const size_t other : {size_t{1}, size_t{8}, kPageWords - 1}) {
        SCOPED_TRACE(other);
        std::vector<uint64_t> words = randomWords;
        std::swap(words[0], words[other]);
        EXPECT_NE(pageDigest(pages[0].prefix, words.data()),
                  pageDigest(pages[0].prefix, randomWords.data()));
    }
}

}  // namespace
}  // namespace dx::loader
