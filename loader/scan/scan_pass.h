// One scan pass over the game's memory: find the game's pool allocation by the build's offsets,
// collect the readable parts of its far and near text areas, and translate the pages of its entry
// window that changed since the last pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "loader/build_table.h"
#include "loader/catalog.h"

namespace dx::loader {

// The far text area reaches this far on each side of the build's far-area offset.
inline constexpr uint64_t kFarReach = 128 * 1024 * 1024;

// Page address -> digest of the page (and the word before it) at the last pass that left nothing
// pending on it. Owned by the loader thread; emptied every 15 seconds so unchanged pages are
// examined again now and then.
using PageCache = std::unordered_map<uintptr_t, uint64_t>;

// Scans the first `scanLength` bytes of the entry window of every allocation that matches `row`.
void runScanPass(const Catalog& catalog, const BuildProfile& row, size_t scanLength,
                 PageCache& cache);

// The digest of a page's kPageWords words and the prefix word before it, for the page cache only
// (nothing keeps it longer): eight lanes that each mix every eighth pair of words (xor the first,
// rotate, add the second, multiply), combined in order starting from the prefix, then a final
// avalanche. Every step can be undone, so two pages that differ in one word, or only in the prefix,
// get different digests (but for the one value a computed 0 is replaced by). Never 0: a digest of 0
// marks a page with nothing to do.
uint64_t pageDigest(uint64_t prefix, const uint64_t* words);

}  // namespace dx::loader
