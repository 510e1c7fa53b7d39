// The font character-map reader on small fonts made here byte by byte: each holds only a table
// directory, a 'maxp' glyph count and the 'cmap' table under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tools/dxcatalog/character_map.h"

namespace dx::dxcatalog {
namespace {

// Keeps only the low 16 bits, high byte first: 0x015E gives the bytes 01 5E.
std::string be16(uint32_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Splits the value into two halves, high one first: 0x1F600 gives 00 01 F6 00.
std::string be32(uint32_t value) {
    return be16(value >> 16) + be16(value & 0xFFFF);
}

// A font file with these tables, in this order, after the given version tag.
std::string fontOf(const std::vector<std::pair<std::string, std::string>>& tables,
                   const std::string& version = std::string("\0\1\0\0", 4)) {
    // The header takes 12 bytes: the version tag, the table count and three search fields, left at
    // zero here.
    std::string directory =
        version + be16(static_cast<uint32_t>(tables.size())) + be16(0) + be16(0) + be16(0);
    std::string body;
    // Offsets count from the start of the file. With two tables the directory ends at 12 + 2 * 16
    // = 44, so the first table starts there and the next follows without padding.
    size_t offset = 12 + tables.size() * 16;
    for (const auto& [tag, bytes] : tables) {
        // Each record is 16 bytes: a tag, which must have four characters, a checksum left at
        // zero, the offset and the length.
        directory += tag + be32(0) + be32(static_cast<uint32_t>(offset + body.size())) +
                     be32(static_cast<uint32_t>(bytes.size()));
        body += bytes;
    }
    return directory + body;
}

// Just the six bytes up to and including the glyph count. Valid glyph numbers run from 0 to
// `glyphs` - 1.
std::string maxp(uint16_t glyphs) {
    return be32(0x5000) + be16(glyphs);
}

// A cmap table with these (platform, encoding, subtable) entries.
std::string cmapOf(const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& subtables) {
    std::string head = be16(0) + be16(static_cast<uint32_t>(subtables.size()));
    std::string body;
    // Subtable offsets count from the start of the cmap table, after 4 header bytes and 8 per
    // record; a single subtable starts at 12.
    const size_t first = 4 + subtables.size() * 8;
    for (const auto& [platform, encoding, bytes] : subtables) {
        head += be16(platform) + be16(encoding) + be32(static_cast<uint32_t>(first + body.size()));
        body += bytes;
    }
    return head + body;
}

// A format 4 segment: codes start to end map to code + delta, or, when glyphs is not empty,
// to glyphs[code - start] + delta (0 stays 0) through the glyph index array.
struct Segment {
    // Both ends are inclusive. The sum wraps at 65,536, so a large delta acts as a negative one:
    // 'A' is 65, and 65 + 0xFFE0 leaves 33.
    uint16_t start, end, delta;
    std::vector<uint16_t> glyphs;
};

std::string format4(std::vector<Segment> segments) {
    // Format 4 must end with a segment for 0xFFFF. Its delta of 1 wraps that code to glyph 0, so
    // it maps to nothing. Callers give their own segments in ascending order, as nothing is sorted
    // here.
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    const uint32_t count = static_cast<uint32_t>(segments.size());
    std::string ends, starts, deltas, rangeOffsets, glyphArray;
    for (uint32_t i = 0; i < count; ++i) {
        const Segment& segment = segments[i];
        ends += be16(segment.end);
        starts += be16(segment.start);
        deltas += be16(segment.delta);
        // A zero range offset means that the delta applies to the code itself. Otherwise the
        // offset skips the remaining offset words: the second of three segments, with no glyphs
        // stored yet, gets 2 * (3 - 1) + 0 = 4.
        if (segment.glyphs.empty()) {
            rangeOffsets += be16(0);
            continue;
        }
        // From this idRangeOffset word to the segment's first entry of the glyph index array.
        rangeOffsets += be16(2 * (count - i) + static_cast<uint32_t>(glyphArray.size()));
        for (uint16_t glyph : segment.glyphs)
            glyphArray += be16(glyph);
    }
    // The zero word between the end and start codes is the format's reserved padding.
    std::string arrays = ends + be16(0) + starts + deltas + rangeOffsets + glyphArray;
    // The 14 bytes are the seven words before the arrays. With three segments and two stored
    // glyphs the arrays take 3 * 8 + 2 + 4 = 30 bytes, so the length is 44.
    return be16(4) + be16(static_cast<uint32_t>(14 + arrays.size())) + be16(0) + be16(count * 2) +
           be16(0) + be16(0) + be16(0) + arrays;
}

// A format 12 subtable of (first code, last code, first glyph) groups.
std::string format12(const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& groups) {
    std::string body;
    for (const auto& [first, last, glyph] : groups)
        body += be32(first) + be32(last) + be32(glyph);
    // The header takes 16 bytes and each group 12. The group count is the last header field, at
    // byte 12.
    return be16(12) + be16(0) + be32(static_cast<uint32_t>(16 + body.size())) + be32(0) +
           be32(static_cast<uint32_t>(groups.size())) + body;
}

std::string fontWithCmap(const std::string& cmap, uint16_t glyphs = 100,
                         const std::string& version = std::string("\0\1\0\0", 4)) {
    // The 'maxp' table comes last, so cutting bytes off the end of the file removes its six bytes
    // before it reaches the cmap table.
    return fontOf({{"cmap", cmap}, {"maxp", maxp(glyphs)}}, version);
}

// "Ş" (U+015E) and "ş" (U+015F) through the glyph index array; "ş" maps to glyph 0, the box.
const std::string kFormat4 =
    format4({{'A', 'C', 0xFFE0 /* -32 */, {}}, {0x15E, 0x15F, 2, {40, 0}}});

// Each case lists characters the map must have and near misses it must not. In the shared format 4
// table "Ş" becomes glyph 40 + 2 = 42, while the stored 0 of "ş" stays 0 and counts as missing.
TEST(CharacterMapTest, ReadsTheMapARendererUses) {
    struct Case {
        const char* name;
        std::string font;
        std::u32string present;
        std::u32string absent;
    };
    // The groups are deliberately not in code order, and 'A' is the only letter. "B" therefore
    // tells this map from the format 4 one, which has it.
    const std::string smileys = format12({{0x1F600, 0x1F602, 50}, {'A', 'A', 10}});
    // With a glyph count of 4, 'a' to 'c' get glyphs 1 to 3 and 'd' gets 4, one too many. In the
    // overlap case m-z and a-p join into a-z, and the absent characters are the direct neighbours
    // on both sides.
    const std::vector<Case> cases = {
        {"format 4: deltas and the glyph index array", fontWithCmap(cmapOf({{3, 1, kFormat4}})),
         U"ABCŞ", U"@DşĞ\U0001F600"},
        {"format 4 of platform 0", fontWithCmap(cmapOf({{0, 3, kFormat4}})), U"ABŞ", U"ş"},
        {"an OpenType font with CFF outlines",
         fontWithCmap(cmapOf({{3, 1, kFormat4}}), 100, "OTTO"), U"AŞ", U"ş"},
        {"format 12 reaches beyond the first 65,536 codes",
         fontWithCmap(cmapOf({{3, 10, smileys}})), U"A\U0001F600\U0001F602", U"B\U0001F603"},
        {"format 12 is preferred to format 4, whatever the order",
         fontWithCmap(cmapOf({{3, 1, kFormat4}, {3, 10, smileys}})), U"A\U0001F601", U"BŞ"},
        {"a symbol map (platform 3 encoding 0) beside the Unicode one is ignored",
         fontWithCmap(cmapOf({{3, 0, smileys}, {3, 1, kFormat4}})), U"AŞ", U"\U0001F600"},
        {"glyph 0 at the start of a format 12 group is the missing box",
         fontWithCmap(cmapOf({{3, 10, format12({{'a', 'c', 0}})}})), U"bc", U"a"},
        {"glyphs past the font's glyph count are missing",
         fontWithCmap(cmapOf({{3, 10, format12({{'a', 'z', 1}})}}), 4), U"abc", U"dz"},
        {"overlapping format 12 groups are merged",
         fontWithCmap(cmapOf({{3, 10, format12({{'m', 'z', 1}, {'a', 'p', 1}})}})), U"agpz", U"`{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = CharacterMap::read(c.font);
        // A failed read has no map to query, so the test stops here and shows the error; later
        // cases then do not run.
        ASSERT_TRUE(map) << map.error();
        for (char32_t code : c.present)
            EXPECT_TRUE(map->has(code)) << static_cast<uint32_t>(code);
        for (char32_t code : c.absent)
            EXPECT_FALSE(map->has(code)) << static_cast<uint32_t>(code);
    }
}

TEST(CharacterMapTest, DamagedOrForeignFontsGiveAClearError) {
    const std::string good = fontWithCmap(cmapOf({{3, 1, kFormat4}}));
    const std::string cmap = cmapOf({{3, 1, kFormat4}});
    std::string lyingGroupCount = format12({{'a', 'b', 1}});
    // Overwrites the group count with 1000 while a single group follows.
    lyingGroupCount.replace(12, 4, be32(1000));
    // The glyph index array ends before the last code of its segment.
    std::string shortGlyphArray = format4({{'a', 'c', 0, {5, 6, 7}}});
    // Drops one two-byte entry, the glyph of 'c'; the segment arrays before it stay whole.
    shortGlyphArray.resize(shortGlyphArray.size() - 2);
    // The cuts follow from the sizes above. Ten bytes is less than the 12-byte header, and 30 ends
    // inside the 44-byte directory. Eight bytes of cmap end halfway through its only record; 4 + 8
    // keeps the record, but its offset of 12 is then the table's end. Taking 20 from the 44-byte
    // subtable leaves 24, too few for the arrays of three segments.
    const struct {
        const char* name;
        std::string font;
        const char* error;
    } cases[] = {
        {"not a font", "\x89PNG\r\n\x1a\n and some more bytes", "not a TrueType or OpenType font"},
        {"a font collection", "ttcf" + good.substr(4), "font collection"},
        {"shorter than a font header", good.substr(0, 10), "too short"},
        {"the table directory cut short", good.substr(0, 30), "table directory"},
        {"the file cut inside the cmap table", good.substr(0, good.size() - 10),
         "'cmap' table runs past the end of the file"},
        {"no cmap table", fontOf({{"maxp", maxp(10)}}), "no 'cmap' table"},
        {"no maxp table", fontOf({{"cmap", cmap}}), "'maxp'"},
        {"no Unicode subtable", fontWithCmap(cmapOf({{3, 0, kFormat4}, {1, 0, kFormat4}})),
         "no Unicode character map"},
        {"only a format 6 Unicode subtable", fontWithCmap(cmapOf({{3, 1, be16(6) + be16(0)}})),
         "no Unicode character map"},
        {"the subtable list cut short", fontWithCmap(cmap.substr(0, 8)), "subtable list"},
        {"a subtable offset past the table", fontWithCmap(cmap.substr(0, 4 + 8)), "past its end"},
        {"format 4 segment arrays cut short", fontWithCmap(cmap.substr(0, cmap.size() - 20)),
         "format 4 subtable is cut short"},
        {"format 4 glyph index array cut short", fontWithCmap(cmapOf({{3, 1, shortGlyphArray}})),
         "glyph index array"},
        {"format 12 groups fewer than counted", fontWithCmap(cmapOf({{3, 10, lyingGroupCount}})),
         "format 12 subtable is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = CharacterMap::read(c.font);
        ASSERT_FALSE(map);
        // Looks for a fragment, so a message may carry more detail, but it must name the right
        // cause and not just any failure.
        EXPECT_NE(map.error().find(c.error), std::string::npos) << map.error();
    }
}

}  // namespace
}  // namespace dx::dxcatalog
