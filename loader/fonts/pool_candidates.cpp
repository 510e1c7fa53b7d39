/*
 * Decides from region queries whether an allocation can be the game's pool and whether it spans a
 * build's areas.
 */
#include "loader/fonts/pool_candidates.h"

#include <windows.h>

namespace dx::loader {

namespace {

// The Steam build's first font record lies at 0x200CE380; a candidate reaches a page beyond it.
constexpr uint64_t kCandidateReach = 0x200CF380;

bool sameAllocation(uintptr_t address, uintptr_t base) {
    const auto region = queryRegion(address);
    return region && region->allocationBase == base;
}

}  // namespace

uintptr_t poolCandidateBase(const MemoryRegion& region, uintptr_t previousBase, uintptr_t highest) {
    const uintptr_t base = region.allocationBase;
    // The size test comes before the subtraction, which would otherwise wrap around; equal bases
    // mean a later region of an allocation already judged.
    if (base == 0 || base == previousBase || !region.committed() || region.type != MEM_PRIVATE ||
        highest < kCandidateReach || base >= highest - kCandidateReach)
        return 0;
    return base;
}

bool holdsBuildAreas(const BuildProfile& row, uintptr_t base, uintptr_t highest) {
    // Queries only the first address of each area; a failed query counts as a no.
    return highest >= row.farAreaOffset && base < highest - row.farAreaOffset &&
           sameAllocation(base + row.entryWindowOffset, base) &&
           sameAllocation(base + row.farAreaOffset, base);
}

}  // namespace dx::loader
