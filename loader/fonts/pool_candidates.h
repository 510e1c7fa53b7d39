// The allocations the font thread looks at for the game's pool allocation: it runs before the
// scan has found the pool, and from the game's first moments, so it walks the address space itself.
#pragma once

#include <cstdint>

#include "loader/build_table.h"
#include "loader/scan/memory_regions.h"

namespace dx::loader {

// The base of an allocation that starts with committed private memory and lies low enough to
// reach the font records (below the highest application address - 0x200CF380), when `region` is
// the first region of such an allocation (`previousBase` is the allocation base of the region
// before it); otherwise 0.
uintptr_t poolCandidateBase(const MemoryRegion& region, uintptr_t previousBase, uintptr_t highest);

// Calls visit(base) for each candidate allocation from 0x10000 to the highest application address,
// in address order, until visit returns true.
template <typename Visit>
void forEachPoolCandidate(Visit visit) {
    const uintptr_t highest = applicationSpace().highest;
    uintptr_t previousBase = 0;
    for (uintptr_t address = 0x10000; address < highest;) {
        const auto region = queryRegion(address);
        if (!region || region->end <= address)
            return;
        const uintptr_t base = poolCandidateBase(*region, previousBase, highest);
        if (base != 0 && visit(base))
            return;
        previousBase = region->allocationBase;
        address = region->end;
    }
}

// True when the candidate at `base` also holds the entry window and the far area of `row` (the
// Xbox PC build and row 3 adopt the first such candidate).
bool holdsBuildAreas(const BuildProfile& row, uintptr_t base, uintptr_t highest);

}  // namespace dx::loader
