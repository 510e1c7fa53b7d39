// The texts a harvest build of the loader collects for translators, kept as the body of the
// gettext template it writes (harvest.pot): each (key, English text) once, in the order met.
//
// The body is built as entries arrive, so that writing the file needs no allocation (the last
// write happens while the process ends, when another thread may have held the heap's lock).
// Duplicates are recognised by a 64-bit hash of key and text; two different entries with the same
// hash (about one chance in 10^9 at 200,000 entries) lose the second.
//
// Not thread-safe: the caller serialises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "loader/scan/key_family.h"

namespace dx::loader {

struct HarvestLimits {
    size_t entries = 200'000;
    size_t bytes = 64 * 1024 * 1024;  // of the template's body
};

class HarvestSet {
  public:
    explicit HarvestSet(HarvestLimits limits = {}) : limits_(limits) {}

    enum class Added { New, Known, Full };
    // Records an entry: msgctxt `key`, msgid `text` (bytes as the game holds them, in the notation
    // of common/po_notation.h), a "#." comment with the family and "# dx: stale" when the game's
    // English matches none of the record's variants. Full: the entry would pass a limit, and
    // from then on every new entry is refused.
    Added add(std::string_view key, std::string_view text, KeyFamily family, bool stale);

    size_t size() const { return hashes_.size(); }
    bool full() const { return full_; }
    // Grows with every new entry and when the set fills: the file needs writing when it changed.
    uint64_t version() const { return version_; }
    const std::string& body() const { return body_; }

    // The header entry for a template of this set, made in `out` without allocating; its length,
    // or 0 when it does not fit. `date` is "YYYY-MM-DD hh:mm+0000".
    size_t header(const char* date, char* out, size_t capacity) const;

  private:
    HarvestLimits limits_;
    std::unordered_set<uint64_t> hashes_;
    std::string body_;
    bool full_ = false;
    uint64_t version_ = 0;
};

}  // namespace dx::loader
