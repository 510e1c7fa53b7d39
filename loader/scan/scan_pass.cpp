#include "loader/scan/scan_pass.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/page_translation.h"
#include "loader/scan/string_tables.h"

namespace dx::loader {

namespace {

// The Steam build keeps more texts in this window of its pool allocation.
constexpr uint64_t kSteamWindowStart = 0x25FFAD0000;
constexpr uint64_t kSteamWindowEnd = 0x26000A0000;
constexpr uintptr_t kLowestAllocation = 0x10000;

// The page digest's lanes and odd multipliers (the 64-bit golden ratio, and xxHash64's second
// prime).
constexpr size_t kDigestLanes = 8;
constexpr uint64_t kLanePrime = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kLaneSeed = 0xC2B2AE3D27D4EB4Full;
static_assert(kPageWords % (2 * kDigestLanes) == 0);

RangeList nearRanges(const BuildProfile& row, uintptr_t base, uintptr_t highest,
                     uintptr_t& walkedTo) {
    if (!usesNearRanges(row))
        return {};
    RangeList nearArea =
        collectRanges(base, row.entryWindowOffset + row.entryWindowSize, highest - base, &walkedTo);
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
               const RangeList& farArea, const RangeList& nearArea, PageCache& cache,
               uintptr_t& walkedTo) {
    const uintptr_t start = base + row.entryWindowOffset;
    uintptr_t lastWalkedEnd = 0;
    PageCopy page;
    const uintptr_t visitedTo = forEachRegion(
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
    walkedTo = std::max(walkedTo, visitedTo);
}

}  // namespace

uint64_t pageDigest(uint64_t prefix, const uint64_t* words) {
    // Independent lanes let the multiplications overlap instead of each waiting for the one before;
    // one multiplication serves two words.
    uint64_t lanes[kDigestLanes];
    for (size_t lane = 0; lane < kDigestLanes; ++lane)
        lanes[lane] = kLaneSeed * (lane + 1);
    for (size_t i = 0; i < kPageWords; i += 2 * kDigestLanes) {
        for (size_t lane = 0; lane < kDigestLanes; ++lane) {
            const uint64_t* pair = words + i + 2 * lane;
            lanes[lane] = (std::rotl(lanes[lane] ^ pair[0], 29) + pair[1]) * kLanePrime;
        }
    }
    uint64_t digest = prefix;
    for (const uint64_t lane : lanes)
        digest = std::rotl(digest ^ lane, 31) * kLaneSeed;
    // MurmurHash3's 64-bit finaliser: every bit of the combination reaches every bit of the digest.
    digest ^= digest >> 33;
    digest *= 0xFF51AFD7ED558CCDull;
    digest ^= digest >> 33;
    digest *= 0xC4CEB9FE1A85EC53ull;
    digest ^= digest >> 33;
    return digest != 0 ? digest : kLanePrime;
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
        // How far the walks below have found this allocation to reach. An allocation is one
        // contiguous range, so every region from here up to there is this allocation's, already
        // visited: the walk goes on from there instead of asking about each of them again.
        uintptr_t walkedTo = region->end;
        if (region->committed() && !region->image() && base >= kLowestAllocation &&
            base <= highestBase && visited.insert(base).second) {
            const auto window = queryRegion(base + row.entryWindowOffset);
            if (window && window->allocationBase == base) {
                const RangeList farArea = collectRanges(base, row.farAreaOffset - kFarReach,
                                                        row.farAreaOffset + kFarReach, &walkedTo);
                if (!farArea.empty()) {
                    if (visitsFixedEntries(row))
                        visitFixedEntries(base);
                    const RangeList nearArea = nearRanges(row, base, space.highest, walkedTo);
                    walkPages(catalog, row, base, scanLength, farArea, nearArea, cache, walkedTo);
                    visitAnchoredTable(row, base, farArea);
                }
            }
        }
        address = walkedTo;
    }
}

}  // namespace dx::loader
