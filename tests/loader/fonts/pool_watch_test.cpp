#include "loader/fonts/pool_watch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "tests/loader/fonts/font_fixture.h"

namespace dx::loader {
namespace {

// The Steam build's first font record, and a reservation just large enough to hold it.
constexpr uint64_t kRecordOffset = 0x200CE380;
constexpr size_t kPoolSize = 0x20100000;
// Two of these side by side cover a pool's size, but neither reaches the records.
constexpr size_t kHalfSize = 0x12C00000;
constexpr uint64_t kWalkEveryMs = 100;

// A reservation of this process, released with the object; `commitFirst` commits its first page,
// as the game's pool allocation begins.
class Reservation {
  public:
    Reservation(size_t size, bool commitFirst, uintptr_t at = 0) {
        base_ = reinterpret_cast<uintptr_t>(
            VirtualAlloc(reinterpret_cast<void*>(at), size, MEM_RESERVE, PAGE_NOACCESS));
        if (commitFirst)
            commitFirstPage();
    }
    ~Reservation() { VirtualFree(reinterpret_cast<void*>(base_), 0, MEM_RELEASE); }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    void commitFirstPage() const {
        VirtualAlloc(reinterpret_cast<void*>(base_), 4096, MEM_COMMIT, PAGE_READWRITE);
    }
    uintptr_t base() const { return base_; }

  private:
    uintptr_t base_ = 0;
};

// Free address space of `size` bytes (reserved and released again).
uintptr_t freeRange(size_t size) {
    Reservation probe(size, false);
    return probe.base();
}

std::vector<uintptr_t> visitedPools(PoolWatch& watch) {
    std::vector<uintptr_t> visited;
    watch.forEachPool([&](uintptr_t base, const MemoryRegion& records) {
        EXPECT_EQ(records.allocationBase, base);
        EXPECT_LE(records.start, base + kRecordOffset);
        visited.push_back(base);
    });
    return visited;
}

bool contains(const std::vector<uintptr_t>& bases, uintptr_t base) {
    return std::find(bases.begin(), bases.end(), base) != bases.end();
}

// The world before the watch's first walk, and the change after it that brings a new pool; the
// new pool must be visited by the update at `foundBy` ms (one every 10 ms, as the font thread
// makes them), and an old pool that is gone must not be visited after that.
struct Case {
    const char* what;
    std::function<void(std::vector<std::unique_ptr<Reservation>>&)> before;
    // Makes the change; returns the new pool's base.
    std::function<uintptr_t(std::vector<std::unique_ptr<Reservation>>&)> change;
    uint64_t foundBy;
};

TEST(PoolWatchTest, APoolIsFoundWhereverAndWheneverItAppears) {
    using World = std::vector<std::unique_ptr<Reservation>>;
    const Case cases[] = {
        {"reserved in free space after the first walk", [](World&) {},
         [](World& world) {
             world.push_back(std::make_unique<Reservation>(kPoolSize, true));
             return world.back()->base();
         },
         10},
        {"reserved first, its first page committed later (found once it is committed)",
         [](World& world) { world.push_back(std::make_unique<Reservation>(kPoolSize, false)); },
         [](World& world) {
             world.back()->commitFirstPage();
             return world.back()->base();
         },
         10},
        {"freed and reserved again 64 KiB higher, where no free range was",
         [](World& world) { world.push_back(std::make_unique<Reservation>(kPoolSize, true)); },
         [](World& world) {
             const uintptr_t old = world.back()->base();
             world.clear();
             world.push_back(
                 std::make_unique<Reservation>(kPoolSize - 0x10000, true, old + 0x10000));
             return world.back()->base();
         },
         20},  // the pass that sees the old pool gone, then the walk
        {"reserved where two smaller allocations were freed (the walk every 100 ms)",
         [](World& world) {
             const uintptr_t at = freeRange(2 * kHalfSize);
             world.push_back(std::make_unique<Reservation>(kHalfSize, true, at));
             world.push_back(std::make_unique<Reservation>(kHalfSize, true, at + kHalfSize));
         },
         [](World& world) {
             const uintptr_t at = world.front()->base();
             world.clear();
             world.push_back(std::make_unique<Reservation>(kPoolSize, true, at));
             return world.back()->base();
         },
         kWalkEveryMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        c.before(world);
        std::vector<uintptr_t> oldPools;
        for (const auto& reservation : world)
            oldPools.push_back(reservation->base());
        ASSERT_TRUE(std::all_of(oldPools.begin(), oldPools.end(), [](uintptr_t b) { return b; }));
        PoolWatch watch(kRecordOffset, kWalkEveryMs);
        watch.update(0);
        const std::vector<uintptr_t> first = visitedPools(watch);
        const uintptr_t pool = c.change(world);
        ASSERT_NE(pool, 0u);
        EXPECT_FALSE(contains(first, pool));
        uint64_t foundAt = 0;
        for (uint64_t now = 10; now <= c.foundBy && foundAt == 0; now += 10) {
            watch.update(now);
            if (contains(visitedPools(watch), pool))
                foundAt = now;
        }
        EXPECT_NE(foundAt, 0u);
        for (const uintptr_t old : oldPools) {
            if (old != pool && contains(first, old)) {
                EXPECT_FALSE(contains(visitedPools(watch), old));
            }
        }
    }
}

// A reservation that reaches the records but was never committed at its base is no candidate, and
// one that does not reach them is never a pool, however often it is visited.
TEST(PoolWatchTest, OnlyCommittedAllocationsThatReachTheRecordsAreVisited) {
    const Reservation reserved(kPoolSize, false);
    const Reservation small(kHalfSize, true);
    const Reservation pool(kPoolSize, true);
    PoolWatch watch(kRecordOffset, kWalkEveryMs);
    for (uint64_t now = 0; now <= 2 * kWalkEveryMs; now += 10) {
        watch.update(now);
        const std::vector<uintptr_t> visited = visitedPools(watch);
        EXPECT_TRUE(contains(visited, pool.base()));
        EXPECT_FALSE(contains(visited, reserved.base()));
        EXPECT_FALSE(contains(visited, small.base()));
    }
}

// Only committed private memory can be a pool: mapped memory that reaches the records never counts
// as one (the system maps such reservations into every process), nor does a private reservation
// before its first page is committed; the next update finds it once it is.
TEST(PoolWatchTest, OnlyCommittedPrivateAllocationsCountAsPools) {
    const test::OwnedAllocation mapped = test::mappedReservation(kPoolSize);
    const Reservation reserved(kPoolSize, false);
    ASSERT_TRUE(mapped);
    ASSERT_NE(reserved.base(), 0u);
    PoolWatch watch(kRecordOffset, kWalkEveryMs);
    for (uint64_t now = 0; now <= 2 * kWalkEveryMs; now += 10) {
        watch.update(now);
        EXPECT_TRUE(visitedPools(watch).empty());
        EXPECT_FALSE(watch.knowsPool()) << now;
    }
    reserved.commitFirstPage();
    watch.update(2 * kWalkEveryMs + 10);
    EXPECT_TRUE(watch.knowsPool());
    EXPECT_EQ(visitedPools(watch), std::vector<uintptr_t>{reserved.base()});
}

}  // namespace
}  // namespace dx::loader
