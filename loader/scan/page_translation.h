// The translation of one page of the game's localized entries. An entry is a key pointer followed
// by a value pointer; the page translation recognises entries whose key is a catalog key, decides
// which of the record's text forms the game shows behind the value pointer, and exchanges that
// pointer for the form's translation. Texts that the game keeps without a recognisable key are
// found by their English source when the page is known to hold localized texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/scan/address_ranges.h"

namespace dx::loader {

inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kPageWords = kPageSize / 8;

// One page as the scan pass copied it: words[0] is the prefix word (the 8 bytes before the page, or
// 0), words[1..512] the page's own words. The entry with key word k (0 to 511) has its value slot
// at address + 8k.
struct PageCopy {
    uintptr_t address;
    uint64_t words[kPageWords + 1];
};

// What translatePage did to a page.
struct PageResult {
    size_t exchanged = 0;  // value pointers exchanged for translations
    // Something on the page waits for a later pass: a recognised entry whose text matches no form
    // yet, an exchange without proof, or an exchange that failed.
    bool pending = false;
};

// Translates the page. `farRanges` and `nearRanges` are the readable parts of the pool allocation
// where keys and texts live; `scanMode` selects the matching rules of the build. Nothing is left
// pending when every recognised entry shows a translation, or shows a text the catalog does not
// translate.
PageResult translatePage(const Catalog& catalog, const PageCopy& page, const RangeList& farRanges,
                         const RangeList& nearRanges, ScanMode scanMode);

// Whether the entry of `record` whose value points to `value` (with `available` readable bytes)
// may be exchanged although its page holds fewer than four recognised keys: an isolated entry is
// exchanged only when the text behind it proves that it is the game's text of that record.
bool confirmIsolatedEntry(const CatalogRecord& record, uint64_t value, size_t available,
                          ScanMode scanMode);

}  // namespace dx::loader
