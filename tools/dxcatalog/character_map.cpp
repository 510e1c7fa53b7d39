#include "tools/dxcatalog/character_map.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "tools/dxcatalog/font_tables.h"

namespace dx::dxcatalog {
namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

constexpr char32_t kLastCodePoint = 0x10FFFF;

struct Subtable {
    uint16_t platform;
    uint16_t format;
    size_t offset;  // from the start of the cmap table
};

// Lower is better: format 12 before format 4, then platform 3 before platform 0.
int rank(const Subtable& subtable) {
    return (subtable.format == 12 ? 0 : 2) + (subtable.platform == 3 ? 0 : 1);
}

// Appends one code, joining it to the last range when it follows on.
void addCode(Ranges& ranges, char32_t code) {
    if (!ranges.empty() && ranges.back().second + 1 == code)
        ranges.back().second = code;
    else
        ranges.emplace_back(code, code);
}

// Format 4: segments of 16-bit codes, each mapped by a delta or through the glyph index array.
std::expected<Ranges, std::string> format4Codes(std::string_view table, uint32_t glyphCount) {
    const std::string cutShort = "the 'cmap' format 4 subtable is cut short";
    if (table.size() < 14)
        return std::unexpected(cutShort);
    const size_t segments = fontU16(table, 6) / 2;
    // endCode, a pad word, startCode, idDelta, idRangeOffset; then the glyph index array.
    const size_t ends = 14, starts = ends + segments * 2 + 2, deltas = starts + segments * 2,
                 rangeOffsets = deltas + segments * 2;
    if (rangeOffsets + segments * 2 > table.size())
        return std::unexpected(cutShort + " (its segment arrays)");
    Ranges ranges;
    uint32_t next = 0;  // segments ascend; an overlap is cut so that each code is read once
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
                // The offset counts from its own word in the idRangeOffset array.
                const size_t at = rangeAt + rangeOffset + (code - start) * 2;
                if (at + 2 > table.size())
                    return std::unexpected(cutShort + " (its glyph index array)");
                glyph = fontU16(table, at);
                if (glyph != 0)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph != 0 && glyph < glyphCount)
                addCode(ranges, code);
        }
        next = std::max(next, end + 1);
    }
    return ranges;
}

// Format 12: groups of consecutive codes mapped to consecutive glyphs.
std::expected<Ranges, std::string> format12Codes(std::string_view table, uint32_t glyphCount) {
    const std::string cutShort = "the 'cmap' format 12 subtable is cut short";
    if (table.size() < 16)
        return std::unexpected(cutShort);
    const size_t groups = fontU32(table, 12);
    if (groups > (table.size() - 16) / 12)
        return std::unexpected(cutShort + " (its groups)");
    Ranges ranges;
    for (size_t g = 0; g < groups; ++g) {
        const size_t at = 16 + g * 12;
        uint32_t first = fontU32(table, at);
        uint32_t last = std::min<uint32_t>(fontU32(table, at + 4), kLastCodePoint);
        uint32_t glyph = fontU32(table, at + 8);
        if (first > last)
            continue;
        if (glyph == 0) {  // the group's first code maps to the missing glyph
            if (first == last)
                continue;
            ++first;
            ++glyph;
        }
        if (glyph >= glyphCount)
            continue;
        last = static_cast<uint32_t>(
            std::min<uint64_t>(last, uint64_t{first} + (glyphCount - 1 - glyph)));
        ranges.emplace_back(first, last);
    }
    return ranges;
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
        const uint16_t platform = fontU16(cmap, record), encoding = fontU16(cmap, record + 2);
        const size_t offset = fontU32(cmap, record + 4);
        if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10)))
            continue;
        if (offset > cmap.size() - 2)
            return std::unexpected(
                "the 'cmap' table is cut short (a subtable starts past its end)");
        const Subtable subtable{platform, fontU16(cmap, offset), offset};
        if ((subtable.format == 4 || subtable.format == 12) &&
            (!best || rank(subtable) < rank(*best)))
            best = subtable;
    }
    if (!best)
        return std::unexpected(
            "no Unicode character map (no 'cmap' subtable of format 4 or 12 for platform 3 "
            "encoding 1 or 10, or platform 0)");

    const std::string_view table = cmap.substr(best->offset);
    auto ranges =
        best->format == 4 ? format4Codes(table, glyphCount) : format12Codes(table, glyphCount);
    if (!ranges)
        return std::unexpected(ranges.error());
    // Sorted and merged: format 12 groups may come in any order and overlap.
    std::sort(ranges->begin(), ranges->end());
    CharacterMap map;
    for (const auto& range : *ranges) {
        if (!map.ranges_.empty() && range.first <= map.ranges_.back().second + 1)
            map.ranges_.back().second = std::max(map.ranges_.back().second, range.second);
        else
            map.ranges_.push_back(range);
    }
    return map;
}

bool CharacterMap::has(char32_t codePoint) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), codePoint,
                               [](char32_t code, const std::pair<char32_t, char32_t>& range) {
                                   return code < range.first;
                               });
    return it != ranges_.begin() && codePoint <= std::prev(it)->second;
}

}  // namespace dx::dxcatalog
