// The characters a font can draw: the code points its Unicode character map ('cmap' table) gives
// a real glyph.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dx::dxcatalog {

class CharacterMap {
  public:
    // Reads the map a text renderer uses: of the Unicode subtables (platform 3 encodings 1 and
    // 10, and platform 0) in format 4 or 12, the full-repertoire format 12 one when there is one,
    // else the format 4 one; platform 3 before platform 0. A code point counts only when it maps
    // to a glyph other than 0 (the "missing glyph" box) and below the font's glyph count. Errors,
    // in plain words, for a file that is not a font, has no such subtable or whose tables are
    // cut short.
    static std::expected<CharacterMap, std::string> read(std::string_view fontBytes);

    bool has(char32_t codePoint) const;

  private:
    std::vector<std::pair<char32_t, char32_t>> ranges_;  // sorted, disjoint, inclusive
};

}  // namespace dx::dxcatalog
