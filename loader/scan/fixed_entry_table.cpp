#include "loader/scan/fixed_entry_table.h"

#include <iterator>

#include "loader/scan/fixed_entry_keys.h"

namespace dx::loader {

namespace {

// { offset, key, expected text } per key, generated from the release data set.
constexpr FixedEntry kFixedEntries[] = {
#include "fixed_entries.inc"
};
static_assert(std::size(kFixedEntries) == std::size(kFixedEntryKeys));

}  // namespace

std::span<const FixedEntry> fixedEntryTable() {
    return kFixedEntries;
}

}  // namespace dx::loader
