#include "loader/scan/string_tables.h"

namespace dx::loader {

// The fixed-entry offsets, the anchored table's digest and translate mask are release data the
// loader does not carry yet; until it does, these visits leave the game's texts alone.
void visitFixedEntry(const Catalog&, uintptr_t, const FixedEntry&) {}

void visitFixedEntries(uintptr_t) {}

void visitAnchoredTable(const BuildProfile&, uintptr_t, const RangeList&) {}

}  // namespace dx::loader
