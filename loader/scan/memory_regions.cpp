/*
 * Asks Windows about the memory at an address and turns the answers into address ranges for the
 * scan. queryRegion converts one VirtualQuery result, and collectRanges keeps the readable spans
 * of a forEachRegion walk. Each answer is a snapshot: the protection can change afterwards.
 */
#include "loader/scan/memory_regions.h"

#include <windows.h>

namespace dx::loader {

namespace {

constexpr uint32_t kBaseProtection = 0xFF;  // the PAGE_* value without its modifier bits

// Tests the full protect value, because the guard flag lies outside the base mask: PAGE_READWRITE
// | PAGE_GUARD is 0x104, which masks to 0x04 and would pass as writable.
bool accessible(const MemoryRegion& region) {
    return region.committed() && (region.protect & (PAGE_NOACCESS | PAGE_GUARD)) == 0;
}

}  // namespace

bool MemoryRegion::committed() const {
    return state == MEM_COMMIT;
}

bool MemoryRegion::image() const {
    return type == MEM_IMAGE;
}

bool MemoryRegion::readable() const {
    const uint32_t base = protect & kBaseProtection;
    return accessible(*this) &&
           (base == PAGE_READONLY || base == PAGE_READWRITE || base == PAGE_WRITECOPY);
}

bool MemoryRegion::writable() const {
    const uint32_t base = protect & kBaseProtection;
    return accessible(*this) && (base == PAGE_READWRITE || base == PAGE_WRITECOPY);
}

std::optional<MemoryRegion> queryRegion(uintptr_t address) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) != sizeof info)
        return std::nullopt;
    const auto start = reinterpret_cast<uintptr_t>(info.BaseAddress);
    return MemoryRegion{start,
                        start + info.RegionSize,
                        reinterpret_cast<uintptr_t>(info.AllocationBase),
                        info.State,
                        info.Protect,
                        info.Type};
}

ApplicationSpace applicationSpace() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return {reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress),
            reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress)};
}

RangeList collectRanges(uintptr_t base, uint64_t fromOffset, uint64_t toOffset,
                        uintptr_t* walkedTo) {
    RangeList ranges;
    const uintptr_t visitedTo =
        forEachRegion(base, base + fromOffset, base + toOffset,
                      [&](const MemoryRegion& region, uintptr_t start, uintptr_t end) {
                          if (region.readable())
                              ranges.push_back({start, end});
                      });
    // Unreadable regions count here too: with 0x1000 to 0x3000 readable and 0x3000 to 0x4000
    // guarded, the list holds one range, but a lower walkedTo rises to 0x4000. A walk that visited
    // nothing yields 0 and changes nothing.
    if (walkedTo != nullptr && visitedTo > *walkedTo)
        *walkedTo = visitedTo;
    return ranges;
}

}  // namespace dx::loader
