/*
 * Checks a font's header and table directory once, then hands out its tables by tag as views into
 * the caller's bytes, which must outlive them.
 */
#include "tools/dxcatalog/font_tables.h"

namespace dx::dxcatalog {

// The casts to unsigned char keep a high byte from turning negative: 0x01 0x80 gives 0x0180.
uint16_t fontU16(std::string_view bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                 static_cast<unsigned char>(bytes[at + 1]));
}

// Widened before the shift, because a 16-bit value is promoted to int and 0x8000 << 16 does not
// fit there.
uint32_t fontU32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(fontU16(bytes, at)) << 16 | fontU16(bytes, at + 2);
}

std::expected<FontTables, std::string> FontTables::read(std::string_view bytes) {
    if (bytes.size() < 12)
        return std::unexpected("not a TrueType or OpenType font (too short)");
    const std::string_view tag = bytes.substr(0, 4);
    if (tag == "ttcf")
        return std::unexpected("a font collection; name one font file instead");
    // TrueType outlines (1.0 or Apple's "true"), or CFF outlines ("OTTO").
    if (tag != std::string_view("\0\1\0\0", 4) && tag != "true" && tag != "OTTO")
        return std::unexpected("not a TrueType or OpenType font");
    const uint16_t count = fontU16(bytes, 4);
    // A 12-byte header and 16 bytes per record: ten tables need 172 bytes.
    if (12 + size_t{count} * 16 > bytes.size())
        return std::unexpected("the table directory runs past the end of the file");
    FontTables tables;
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 12 + i * 16;
        const std::string_view name = bytes.substr(record, 4);
        const size_t offset = fontU32(bytes, record + 8);
        const size_t length = fontU32(bytes, record + 12);
        // Subtracting, once the offset is known to fit, avoids a sum that could wrap around.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return std::unexpected("the '" + std::string(name) +
                                   "' table runs past the end of the file");
        tables.entries_.push_back({name, bytes.substr(offset, length)});
    }
    return tables;
}

// When a tag occurs twice, the first in directory order is returned.
std::optional<std::string_view> FontTables::table(std::string_view tag) const {
    for (const Entry& entry : entries_)
        if (entry.tag == tag)
            return entry.bytes;
    return std::nullopt;
}

}  // namespace dx::dxcatalog
