/*
 * Scans raw bytes for install folders, trying each tag byte as the start of a text field. A
 * candidate must pass in turn a plausible length, the end of the buffer and the look of a
 * drive-absolute path; failing one only moves the scan to the next byte. Texts that pass are
 * cleaned and kept once, in the order met.
 */
#include "installer/discovery/battlenet_product_db.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

constexpr uint8_t kField1LengthDelimited = 0x0A;
constexpr size_t kMaxVarintBytes = 10;
constexpr uint64_t kMinText = 4;
constexpr uint64_t kMaxText = 511;

struct Varint {
    uint64_t value;
    size_t length;
};

// The base-128 varint at `bytes[at]`; none when it runs past the end or over ten bytes.
std::optional<Varint> readVarint(std::string_view bytes, size_t at) {
    uint64_t value = 0;
    for (size_t k = 0; k < kMaxVarintBytes && at + k < bytes.size(); ++k) {
        const auto byte = static_cast<uint8_t>(bytes[at + k]);
        if (7 * k < 64)
            value |= uint64_t{byte & 0x7Fu} << (7 * k);
        // A clear top bit ends the number: 96 01 gives 0x16 + (1 << 7) = 150 with length 2.
        if ((byte & 0x80) == 0)
            return Varint{value, k + 1};
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> parseBattleNetProductDb(std::string_view bytes) {
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
    // Adding to `i` instead of subtracting from size() avoids wrapping on input shorter than four
    // bytes. A match does not skip its text, so fields nested inside a longer field are still
    // found.
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        if (static_cast<uint8_t>(bytes[i]) != kField1LengthDelimited)
            continue;
        const std::optional<Varint> length = readVarint(bytes, i + 1);
        // The upper limit also keeps the addition below from overflowing on a huge length.
        if (!length || length->value < kMinText || length->value > kMaxText)
            continue;
        const size_t start = i + 1 + length->length;
        if (start + length->value > bytes.size())
            continue;
        std::string_view text = bytes.substr(start, length->value);
        while (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        text = trimBlanks(text);
        if (!isDriveAbsolutePath(text))
            continue;
        std::string path = cleanPath(text);
        // Duplicates are matched on the cleaned text exactly, so spellings that differ in letter
        // case both stay.
        if (seen.insert(path).second)
            paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace dx
