// The one region query of the loader: what the system says about the memory at an address, and the
// readable and writable tests every scan step applies before it touches game memory.
#pragma once

#include <cstdint>
#include <optional>

#include "loader/scan/address_ranges.h"

namespace dx::loader {

struct MemoryRegion {
    uintptr_t start;           // first byte of the region
    uintptr_t end;             // exclusive
    uintptr_t allocationBase;  // base of the allocation the region belongs to
    uint32_t state;            // MEM_COMMIT, MEM_RESERVE or MEM_FREE
    uint32_t protect;          // PAGE_* of the region (0 unless committed)
    uint32_t type;             // MEM_IMAGE, MEM_MAPPED or MEM_PRIVATE

    bool committed() const;
    bool image() const;
    // Committed, neither no-access nor guard, and read-only, read-write or write-copy. Executable
    // pages never qualify.
    bool readable() const;
    // Committed, neither no-access nor guard, and read-write or write-copy.
    bool writable() const;
};

// The region that contains `address`, or none when the query fails.
std::optional<MemoryRegion> queryRegion(uintptr_t address);

// The lowest and highest addresses of the application's part of the address space.
struct ApplicationSpace {
    uintptr_t lowest;
    uintptr_t highest;
};
ApplicationSpace applicationSpace();

// Calls visit(region, start, end) for each region of the allocation at `base` that lies in
// [from, to), in address order, with [start, end) the region clipped to that span. Stops at the
// first region that belongs to another allocation, that the system cannot describe, or that does
// not reach past the current address. Returns the end of the last span it visited, or 0 when it
// visited none: everything from `from` up to there belongs to the allocation.
template <typename Visit>
uintptr_t forEachRegion(uintptr_t base, uintptr_t from, uintptr_t to, Visit visit) {
    uintptr_t visitedTo = 0;
    for (uintptr_t current = from; current < to;) {
        const auto region = queryRegion(current);
        if (!region || region->allocationBase != base)
            break;
        const uintptr_t end = region->end < to ? region->end : to;
        if (end <= current)
            break;
        visit(*region, current, end);
        current = visitedTo = end;
    }
    return visitedTo;
}

// The readable parts of the allocation at `base`, from base + fromOffset to base + toOffset, in
// address order. Stops at the first region that belongs to another allocation or that the system
// cannot describe. When `walkedTo` is given, it is raised to the end of the last span the walk
// visited (see forEachRegion) if that is higher.
RangeList collectRanges(uintptr_t base, uint64_t fromOffset, uint64_t toOffset,
                        uintptr_t* walkedTo = nullptr);

}  // namespace dx::loader
