// The build-specific string tables a scan pass also visits: the fixed entries of the Xbox PC build
// and the anchored menu table. Both run on the loader thread, inside a scan pass, with the pool
// allocation's base and its far ranges. The font thread visits fixed entries too.
#pragma once

#include <cstdint>

#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/scan/address_ranges.h"
#include "loader/scan/anchored_table.h"
#include "loader/scan/fixed_entry_table.h"

namespace dx::loader {

// Translates the entry `row` of the allocation at `base` when it still holds its key and a text of
// the key's record (or the row's expected text, for a record with one primary variant).
void visitFixedEntry(const Catalog& catalog, uintptr_t base, const FixedEntry& row);

// The entries whose place in the allocation at `base` is known (visitsFixedEntries), with the
// loader's catalog.
void visitFixedEntries(uintptr_t base);

// The anchored menu table of the release data set the loader was built with.
const AnchoredTableIdentity& releaseAnchoredTable();

// After the page walk: find, check and translate the anchored menu table of the allocation at
// `base`, whose far ranges are `farRanges`, with the loader's catalog and the release's table.
void visitAnchoredTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges);

}  // namespace dx::loader
