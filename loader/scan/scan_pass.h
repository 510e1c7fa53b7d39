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

// The digest of a page: FNV-1a over its 4,096 bytes, seeded with the word before it. 0 marks a page
// with nothing to do.
uint64_t pageDigest(uint64_t prefix, const void* page);

}  // namespace dx::loader
