/*
 * Checks the chain of PE headers in a byte buffer and copies out the identity fields. Each offset
 * is checked against the buffer before readLittle uses it, since readLittle has no bounds check of
 * its own.
 */
#include "installer/engine/pe_identity.h"

#include <cstddef>

namespace dx {
namespace {

template <class T>
T readLittle(std::string_view bytes, size_t offset) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

}  // namespace

std::optional<PeIdentity> parsePeIdentity(std::string_view headers) {
    constexpr size_t kDosHeaderBytes = 64;
    constexpr size_t kFileHeaderBytes = 20;
    if (headers.size() < kDosHeaderBytes || headers.substr(0, 2) != "MZ")
        return std::nullopt;
    const uint32_t peOffset = readLittle<uint32_t>(headers, 0x3C);
    // Signature, file header and the optional header up to SizeOfImage.
    if (peOffset > headers.size() || headers.size() - peOffset < 4 + kFileHeaderBytes + 2)
        return std::nullopt;
    if (headers.substr(peOffset, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    const size_t fileHeader = peOffset + 4;
    const size_t optionalHeader = fileHeader + kFileHeaderBytes;
    PeIdentity identity;
    identity.machine = readLittle<uint16_t>(headers, fileHeader);
    identity.timeDateStamp = readLittle<uint32_t>(headers, fileHeader + 4);
    const uint16_t optionalSize = readLittle<uint16_t>(headers, fileHeader + 16);
    identity.optionalMagic = readLittle<uint16_t>(headers, optionalHeader);
    if (identity.optionalMagic == kMagicPe32Plus) {
        constexpr size_t kSizeOfImageAt = 56;
        // SizeOfImage ends at byte 60 of the optional header, so both the declared size and the
        // bytes at hand must reach that far.
        if (optionalSize < kSizeOfImageAt + 4 ||
            headers.size() - optionalHeader < kSizeOfImageAt + 4)
            return std::nullopt;
        identity.sizeOfImage = readLittle<uint32_t>(headers, optionalHeader + kSizeOfImageAt);
    }
    return identity;
}

}  // namespace dx
