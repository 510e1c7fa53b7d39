// The Steam build's font thread looks for the game's pool allocation every 10 ms for 25 seconds.
// Walking the whole address space that often cost a quarter to a third of a core (under Wine one
// query of the pool's largest reserved region alone takes milliseconds), so the thread keeps a map
// of what it has seen instead and revisits it cheaply:
//
// - every allocation of the last walk, with its end: on the next walk one query at its last page
//   proves it is still there with the same extent, so its regions are not queried again;
// - the free ranges that are large enough to take a pool: one query each per pass shows whether
//   something new lies in them, and only then is that range walked;
// - the pools found (allocations of committed private memory that reach the font records): each is
//   checked on every visit, and one that is gone makes the next update walk everything again;
// - private reservations that reach the records but are not committed at their base: each update
//   looks at their first page, and one that was committed becomes a pool. Mapped and image memory
//   never holds a pool, however large (the system maps such reservations into every process).
//
// A pool can also take the place of allocations that were freed, where no free range was large
// enough before; the whole map is therefore walked again at a bounded interval.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "loader/scan/memory_regions.h"

namespace dx::loader {

class PoolWatch {
  public:
    // A pool is a candidate allocation (see poolCandidateBase) that holds base + `recordOffset`;
    // the whole map is walked again at least every `walkEveryMs`.
    PoolWatch(uint64_t recordOffset, uint64_t walkEveryMs);

    // Brings the map up to date at time `now` (milliseconds): a whole walk when one is due (the
    // first update, after a pool was lost, every walkEveryMs), otherwise a look at each free range
    // that could hold a pool and a walk of those that changed.
    void update(uint64_t now);

    // Calls visit(base, recordRegion) for each known pool that is still a candidate, where
    // recordRegion is the region at base + recordOffset. A pool that no longer holds that address
    // is forgotten and the next update walks the whole map.
    template <typename Visit>
    void forEachPool(Visit visit) {
        for (const uintptr_t base : pools_) {
            const auto records = recordRegionOf(base);
            if (records)
                visit(base, *records);
        }
        forgetLostPools();
    }

    // True when at least one pool is known.
    bool knowsPool() const { return !pools_.empty(); }

    // True while no pool is known, and from the loss of a known pool until an update finds one it
    // did not know: a caller that needs nothing more from the pools it knows keeps updating while
    // this holds, as the game may build its pool again elsewhere.
    bool searching() const { return searching_ || pools_.empty(); }

    // Region queries made so far (for benchmarks and tests).
    uint64_t queries() const { return queries_; }

  private:
    // What an allocation that reaches base + recordOffset is.
    enum class Role : uint8_t {
        None,         // no pool (too small, mapped or image memory)
        Pool,         // a pool: committed private memory at its base
        Reservation,  // private, not committed at its base: a pool once it is
    };
    // A span of the address space as the last walk saw it: regions of one allocation (base: the
    // allocation's base, which is start unless the allocation grew since it was mapped) or a free
    // range (base 0).
    struct Span {
        uintptr_t start;
        uintptr_t end;
        uintptr_t base;
        Role role;
    };

    std::optional<MemoryRegion> query(uintptr_t address);
    // The region at base + recordOffset when the pool at `base` is still a candidate and still
    // holds that address; otherwise none (and a lost pool is marked for forgetting).
    std::optional<MemoryRegion> recordRegionOf(uintptr_t base);
    void forgetLostPools();
    void walkAll(uint64_t now);
    // Makes each reservation whose first page is now committed a pool.
    void promoteReservations();
    // Walks the free range spans_[index] again and puts what lies there now in its place; false
    // when that reaches past the range's end (the map no longer fits: walk the whole map).
    bool walkFreeRange(size_t index);
    // Appends the spans from `address` up to `to` (or past it, to the end of an allocation) to
    // `out` and returns where it stopped; `known` are spans of the last walk, in address order,
    // each of which one query may confirm.
    uintptr_t learn(uintptr_t address, uintptr_t to, const std::vector<Span>& known,
                    std::vector<Span>& out);
    void rebuildIndexes();

    uint64_t recordOffset_;
    uint64_t walkEveryMs_;
    uintptr_t highest_;
    std::vector<Span> spans_;        // address order, from the lowest address walked
    std::vector<size_t> largeFree_;  // indexes into spans_ of free ranges that could hold a pool
    std::vector<uintptr_t> pools_;
    std::vector<size_t> reservations_;  // indexes into spans_ of Role::Reservation spans
    std::vector<uintptr_t> lost_;
    bool searching_ = true;
    bool walkDue_ = true;
    uint64_t nextWalk_ = 0;
    uint64_t queries_ = 0;
};

}  // namespace dx::loader
