// Reads back a catalog file that the loader accepts: its records and variants as stored.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace dx::dxcatalog {

// One variant of a record as stored in the file; the views point into the catalog bytes.
struct RawVariant {
    std::string_view source;
    std::string_view translation;  // empty: no translation
    bool exact;
};

struct RawRecord {
    std::string_view key;
    uint64_t sourceHash;
    bool strict;
    std::vector<RawVariant> variants;  // file order, primary and exact-form variants mixed
};

// The records of a catalog, in file order; an error when the loader would refuse the bytes.
std::expected<std::vector<RawRecord>, std::string> readCatalog(std::string_view bytes);

}  // namespace dx::dxcatalog
