// The build-specific string tables a scan pass also visits: the fixed entries of the Xbox PC build
// and the anchored menu table. Both run on the loader thread, inside a scan pass, with the pool
// allocation's base and its far ranges.
#pragma once

#include <cstdint>

#include "loader/build_table.h"
#include "loader/scan/address_ranges.h"

namespace dx::loader {

// The entries whose place in the allocation at `base` is known (rows with scanMode 1).
void visitFixedEntries(uintptr_t base);

// After the page walk: find, check and translate the anchored menu table of the allocation at
// `base`, whose far ranges are `farRanges`.
void visitAnchoredTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges);

}  // namespace dx::loader
