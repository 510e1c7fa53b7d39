#include "loader/scan/string_tables.h"

#include <windows.h>

namespace dx::loader {

const AnchoredTableIdentity& releaseAnchoredTable() {
    // { digest bytes }, { 45 mask words }, generated from the release data set.
    static constexpr AnchoredTableIdentity kIdentity = {
#include "anchored_table.inc"
    };
    return kIdentity;
}

void visitFixedEntries(uintptr_t base) {
    for (const FixedEntry& row : fixedEntryTable())
        visitFixedEntry(catalog(), base, row);
}

void visitAnchoredTable(const BuildProfile& row, uintptr_t base, const RangeList& farRanges) {
    // Remembered across passes for the life of the process; loader thread only.
    static AnchoredTable table(catalog(), releaseAnchoredTable());
    table.visitAnchoredTable(row, base, farRanges, GetTickCount64());
}

}  // namespace dx::loader
