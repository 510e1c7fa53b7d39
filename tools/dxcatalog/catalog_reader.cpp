#include "tools/dxcatalog/catalog_reader.h"

#include "loader/catalog.h"

namespace dx::dxcatalog {
namespace {

constexpr uint32_t kHighBit = 0x8000'0000u;

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t readU64(const unsigned char* p) {
    return static_cast<uint64_t>(readU32(p)) | static_cast<uint64_t>(readU32(p + 4)) << 32;
}

}  // namespace

std::expected<std::vector<RawRecord>, std::string> readCatalog(std::string_view bytes) {
    // The loader's own validation first, so the walk below can trust every length.
    loader::Catalog check;
    if (!check.load(bytes.data(), bytes.size()))
        return std::unexpected("not a valid catalog file");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t count = readU32(p + 8);
    std::vector<RawRecord> records;
    records.reserve(count);
    size_t pos = 24;
    for (uint32_t r = 0; r < count; ++r) {
        RawRecord record;
        record.sourceHash = readU64(p + pos + 8);
        const uint32_t keyLength = readU32(p + pos + 16);
        const uint32_t word = readU32(p + pos + 20);
        record.strict = (word & kHighBit) != 0;
        pos += 24;
        record.key = bytes.substr(pos, keyLength);
        pos += keyLength + 1;
        for (uint32_t v = 0; v < (word & ~kHighBit); ++v) {
            const uint32_t sourceWord = readU32(p + pos);
            const uint32_t sourceLength = sourceWord & ~kHighBit;
            const uint32_t translationLength = readU32(p + pos + 4);
            pos += 8;
            record.variants.push_back({bytes.substr(pos, sourceLength),
                                       bytes.substr(pos + sourceLength + 1, translationLength),
                                       (sourceWord & kHighBit) != 0});
            pos += size_t{sourceLength} + translationLength + 2;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace dx::dxcatalog
