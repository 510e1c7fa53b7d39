// Lists of address ranges [start, end), sorted ascending and not overlapping, as the scan pass
// collects them from the game's memory (the readable parts of one allocation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dx::loader {

struct AddressRange {
    uintptr_t start;
    uintptr_t end;  // exclusive
};

using RangeList = std::vector<AddressRange>;

// The number of bytes from `address` to the end of the range that contains it, or 0 when no range
// does. Binary search, so a candidate pointer costs a few comparisons before any catalog lookup.
size_t rangeRemaining(const RangeList& ranges, uintptr_t address);

// True when one range of `ranges` contains all of `range`.
bool rangesContain(const RangeList& ranges, const AddressRange& range);

}  // namespace dx::loader
