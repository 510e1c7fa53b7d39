#include "loader/scan/scan_pass.h"

#include <unordered_set>

#include "common/fnv1a.h"
#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/page_translation.h"
#include "loader/scan/string_tables.h"
#include "loader/scan/text_swap.h"

namespace dx::loader {

namespace {

// The Steam build keeps more texts in this window of its pool allocation.
constexpr uint64_t kSteamWindowStart = 0x25FFAD0000;
constexpr uint64_t kSteamWindowEnd = 0x26000A0000;
constexpr uintptr_t kLowestAllocation = 0x10000;

RangeList nearRanges(const BuildProfile& row, uintptr_t base, uintptr_t highest) {
    if (!usesNearRanges(row))
        return {};
    RangeList nearArea =
        collectRanges(base, row.entryWindowOffset + row.entryWindowSize, highest - base);
    if (isSteamBuild(row) && base <= highest - kSteamWindowEnd) {
        for (const AddressRange& range : collectRanges(base, kSteamWindowStart, kSteamWindowEnd)) {
            if (!rangesContain(nearArea, range))
                nearArea.push_back(range);
        }
    }
    return nearArea;
}

// Walks the writable regions of [start, start + length) inside the allocation at `base`, page by
// page, and translates the pages whose digest is not in the cache.
void walkPages(const Catalog& catalog, const BuildProfile& row, uintptr_t base, size_t length,
               const RangeList& farArea, const RangeList& nearArea, PageCache& cache) {
    const uintptr_t start = base + row.entryWindowOffset;
    uintptr_t lastWalkedEnd = 0;
    PageCopy page;
    forEachRegion(
        base, start, start + length, [&](const MemoryRegion& region, uintptr_t from, uintptr_t to) {
            if (!region.writable())
                return;
            for (uintptr_t address = from; address + kPageSize <= to; address += kPageSize) {
                page.address = address;
                page.words[0] = 0;
                // The word before the page belongs to the page's first entry; it is read only when
                // that memory was walked too.
                if ((address != from || from == lastWalkedEnd) &&
                    !guardedCopy(&page.words[0], reinterpret_cast<const void*>(address - 8), 8))
                    page.words[0] = 0;
                if (!guardedCopy(&page.words[1], reinterpret_cast<const void*>(address),
                                 kPageSize)) {
                    cache.erase(address);
                    continue;
                }
                const uint64_t digest = pageDigest(page.words[0], &page.words[1]);
                if (digest == 0)
                    continue;
                const auto cached = cache.find(address);
                if (cached != cache.end() && cached->second == digest)
                    continue;
                const PageResult result =
                    translatePage(catalog, page, farArea, nearArea, row.scanMode);
                if (result.pending) {
                    cache.erase(address);
                } else if (result.exchanged == 0) {
                    cache[address] = digest;
                } else {
                    // The pass changed the page: remembering the digest of its English bytes would
                    // hide a game that writes exactly those bytes back until the cache is emptied.
                    // The next pass digests the translated page and remembers that instead.
                    cache.erase(address);
                }
            }
            lastWalkedEnd = to;
        });
}

}  // namespace

uint64_t pageDigest(uint64_t prefix, const void* page) {
    return fnv1a64(static_cast<const unsigned char*>(page), kPageSize,
                   (prefix ^ kFnv1aOffset) * kFnv1aPrime);
}

void runScanPass(const Catalog& catalog, const BuildProfile& row, size_t scanLength,
                 PageCache& cache) {
    const ApplicationSpace space = applicationSpace();
    if (space.highest < row.farAreaOffset + kFarReach)
        return;
    const uintptr_t highestBase = space.highest - row.farAreaOffset - kFarReach;
    std::unordered_set<uintptr_t> visited;
    for (uintptr_t address = space.lowest; address < space.highest;) {
        const auto region = queryRegion(address);
        if (!region || region->end <= address)
            return;
        const uintptr_t base = region->allocationBase;
        if (region->committed() && !region->image() && base >= kLowestAllocation &&
            base <= highestBase && visited.insert(base).second) {
            const auto window = queryRegion(base + row.entryWindowOffset);
            if (window && window->allocationBase == base) {
                const RangeList farArea = collectRanges(base, row.farAreaOffset - kFarReach,
                                                        row.farAreaOffset + kFarReach);
                if (!farArea.empty()) {
                    if (visitsFixedEntries(row))
                        visitFixedEntries(base);
                    const RangeList nearArea = nearRanges(row, base, space.highest);
                    walkPages(catalog, row, base, scanLength, farArea, nearArea, cache);
                    visitAnchoredTable(row, base, farArea);
                }
            }
        }
        address = region->end;
    }
}

}  // namespace dx::loader
