// The build-specific string tables a scan pass also visits: the fixed entries of the Xbox PC build
// and the anchored menu table. Both run on the loader thread, inside a scan pass, with the pool
// allocation's base and its far ranges. The font thread visits fixed entries too.
#pragma once

#include <cstdint>
#include <string_view>

#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/scan/address_ranges.h"

namespace dx::loader {

// One localized entry (key pointer, then value pointer) whose place in the pool allocation is
// known: its offset from the allocation's base, its key, and the bytes its value is expected to
// hold (empty when the build's text is not known; the header form where it is).
struct FixedEntry {
    uint64_t offset;
    std::string_view key;
    std::string_view expected;
};

// Translates the entry `row` of the allocation at `base` when it still holds its key and a text of
// the key's record.
void visitFixedEntry(const Catalog& catalog, uintptr_t base, const FixedEntry& row);

// The entries whose place in the allocation at `base` is known (rows with scanMode 1).
void visitFixedEntries(uintptr_t base);

// After the page walk: find, check and translate the anchored menu table of the allocation at
// `base`, whose far ranges are `farRanges`.
void visitAnchoredTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges);

}  // namespace dx::loader
