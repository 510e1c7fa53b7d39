#include "tools/dxcatalog/character_map.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "tools/dxcatalog/font_tables.h"

namespace dx::dxcatalog {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

struct Subtable {
    uint16_t platform;
    uint16_t encoding;
    uint16_t format;
    size_t offset;  // from the start of the cmap table
};

bool isUnicode(uint16_t platform, uint16_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// Lower is better: format 12 before format 4, then platform 3 before platform 0.
int rank(const Subtable& subtable) {
    return (subtable.format == 12 ? 0 : 2) + (subtable.platform == 3 ? 0 : 1);
}

}  // namespace

std::expected<CharacterMap, std::string> CharacterMap::read(std::string_view fontBytes) {
    auto tables = FontTables::read(fontBytes);
    if (!tables)
        return std::unexpected(tables.error());
    const std::optional<std::string_view> maxp = tables->table("maxp");
    if (!maxp || maxp->size() < 6)
        return std::unexpected("no glyph count (the 'maxp' table is missing or cut short)");
    const uint32_t glyphCount = fontU16(*maxp, 4);
    const std::optional<std::string_view> found = tables->table("cmap");
    if (!found)
        return std::unexpected("no character map (the font has no 'cmap' table)");
    const std::string_view cmap = *found;
    if (cmap.size() < 4 || 4 + size_t{fontU16(cmap, 2)} * 8 > cmap.size())
        return std::unexpected("the 'cmap' table is cut short (its subtable list)");

    std::optional<Subtable> best;
    for (size_t i = 0; i < fontU16(cmap, 2); ++i) {
        const size_t record = 4 + i * 8;
        const Subtable subtable{fontU16(cmap, record), fontU16(cmap, record + 2), 0,
                                fontU32(cmap, record + 4)};
        if (!isUnicode(subtable.platform, subtable.encoding))
            continue;
        if (subtable.offset > cmap.size() - 2)
            return std::unexpected(
                "the 'cmap' table is cut short (a subtable starts past its end)");
        const Subtable typed{subtable.platform, subtable.encoding, fontU16(cmap, subtable.offset),
                             subtable.offset};
        if ((typed.format == 4 || typed.format == 12) && (!best || rank(typed) < rank(*best)))
            best = typed;
    }
    if (!best)
        return std::unexpected(
            "no Unicode character map (no 'cmap' subtable of format 4 or 12 for platform 3 "
            "encoding 1 or 10, or platform 0)");

    CharacterMap map;
    const std::string_view table = cmap.substr(best->offset);
    const std::string where = "the 'cmap' format " + std::to_string(best->format) + " subtable";
    if (best->format == 4) {
        if (table.size() < 14)
            return std::unexpected(where + " is cut short");
        const size_t segments = fontU16(table, 6) / 2;
        // endCode, a pad word, startCode, idDelta, idRangeOffset; then the glyph index array.
        const size_t ends = 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2,
                     rangeOffsets = deltas + segments * 2;
        if (rangeOffsets + segments * 2 > table.size())
            return std::unexpected(where + " is cut short (its segment arrays)");
        uint32_t next = 0;  // segments are ascending; overlaps are cut so each code is seen once
        for (size_t s = 0; s < segments; ++s) {
            const uint32_t end = fontU16(table, ends + s * 2);
            const uint32_t start = fontU16(table, starts + s * 2);
            const uint16_t delta = fontU16(table, deltas + s * 2);
            const size_t rangeAt = rangeOffsets + s * 2;
            const uint16_t rangeOffset = fontU16(table, rangeAt);
            for (uint32_t code = std::max(start, next); code <= end; ++code) {
                uint32_t glyph;
                if (rangeOffset == 0) {
                    glyph = (code + delta) & 0xFFFF;
                } else {
                    const size_t at = rangeAt + rangeOffset + (code - start) * 2;
                    if (at + 2 > table.size())
                        return std::unexpected(where + " is cut short (its glyph index array)");
                    glyph = fontU16(table, at);
                    if (glyph != 0)
                        glyph = (glyph + delta) & 0xFFFF;
                }
                if (glyph != 0 && glyph < glyphCount)
                    map.add(code, code);
            }
            next = std::max(next, end + 1);
        }
    } else {
        if (table.size() < 16)
            return std::unexpected(where + " is cut short");
        const size_t groups = fontU32(table, 12);
        if (groups > (table.size() - 16) / 12)
            return std::unexpected(where + " is cut short (its groups)");
        for (size_t g = 0; g < groups; ++g) {
            const size_t at = 16 + g * 12;
            uint32_t first = fontU32(table, at);
            uint32_t last = std::min<uint32_t>(fontU32(table, at + 4), kLastCodePoint);
            uint32_t glyph = fontU32(table, at + 8);
            if (first > last)
                continue;
            if (glyph == 0) {  // the first code of the group maps to the missing glyph
                if (first == last)
                    continue;
                ++first;
                ++glyph;
            }
            if (glyph >= glyphCount)
                continue;
            last = static_cast<uint32_t>(
                std::min<uint64_t>(last, uint64_t{first} + (glyphCount - 1 - glyph)));
            map.add(first, last);
        }
    }
    map.finish();
    return map;
}

bool CharacterMap::has(char32_t codePoint) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), codePoint,
                               [](char32_t code, const std::pair<char32_t, char32_t>& range) {
                                   return code < range.first;
                               });
    return it != ranges_.begin() && codePoint <= std::prev(it)->second;
}

size_t CharacterMap::size() const {
    size_t count = 0;
    for (const auto& [first, last] : ranges_)
        count += last - first + 1;
    return count;
}

void CharacterMap::add(char32_t first, char32_t last) {
    if (!ranges_.empty() && ranges_.back().second + 1 == first)
        ranges_.back().second = last;
    else
        ranges_.emplace_back(first, last);
}

// Sorts and merges the ranges (format 12 groups may come in any order and overlap).
void CharacterMap::finish() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<char32_t, char32_t>> merged;
    for (const auto& range : ranges_) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges_ = std::move(merged);
}

}  // namespace dx::dxcatalog
