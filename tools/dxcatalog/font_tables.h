// The table directory of a TrueType or OpenType font file (the "sfnt" container that both use,
// with TrueType or CFF outlines).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dx::dxcatalog {

// Big-endian numbers, as fonts store them. The caller has checked that the bytes are there.
uint16_t fontU16(std::string_view bytes, size_t at);
uint32_t fontU32(std::string_view bytes, size_t at);

class FontTables {
  public:
    // The tables of one font file (not a collection). Errors, in plain words, for a file that is
    // not a font or whose directory or tables run past its end.
    static std::expected<FontTables, std::string> read(std::string_view bytes);

    // The bytes of the table with this four-letter tag; none when the font has no such table.
    std::optional<std::string_view> table(std::string_view tag) const;

  private:
    struct Entry {
        std::string_view tag;
        std::string_view bytes;
    };
    std::vector<Entry> entries_;
};

}  // namespace dx::dxcatalog
