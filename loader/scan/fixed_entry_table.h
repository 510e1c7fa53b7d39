// The localized entries whose place in the Xbox PC build's pool allocation is known (the fixed
// entries): release data of that build, generated from the release data set.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dx::loader {

// One localized entry (key pointer, then value pointer) whose place in the pool allocation is
// known: its offset from the allocation's base, its key, and the bytes its value is expected to
// hold (empty when the build's text is not known; the header form where it is).
struct FixedEntry {
    uint64_t offset;
    std::string_view key;
    std::string_view expected;
};

// The 72 rows, in the order of kFixedEntryKeys.
std::span<const FixedEntry> fixedEntryTable();

}  // namespace dx::loader
