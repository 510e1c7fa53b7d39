/*
 * Checks in stages whether a block of bytes begins like a 64-bit PE image and picks out its two
 * identity fields; each stage proves the block long enough before the next one reads from it.
 */
#include "loader/pe_headers.h"

namespace dx::loader {
namespace {

// Assembles the value from single bytes, so `bytes` needs no alignment and the host's byte order
// does not matter: 4D 5A gives 0x5A4D.
template <class T>
T readLittle(const unsigned char* bytes) {
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

}  // namespace

std::optional<PeIdentity> peIdentityFromHeaders(const unsigned char* base, size_t readable) {
    if (base == nullptr || readable < kDosHeaderBytes || readLittle<uint16_t>(base) != 0x5A4D)
        return std::nullopt;
    // e_lfanew is signed: a negative offset is refused with the others out of range.
    const auto ntOffset = static_cast<int32_t>(readLittle<uint32_t>(base + kNtHeadersOffsetAt));
    if (ntOffset < 1 || ntOffset > 1048576)
        return std::nullopt;
    const size_t nt = static_cast<size_t>(ntOffset);
    // SizeOfImage is the furthest field read and ends at nt + 84, so this one check covers every
    // read below; with ntOffset 128, 212 bytes must be readable.
    if (readable < nt + kSizeOfImageAt + sizeof(uint32_t))
        return std::nullopt;
    const unsigned char* headers = base + nt;
    if (readLittle<uint32_t>(headers) != 0x00004550 ||  // "PE\0\0"
        readLittle<uint16_t>(headers + kMachineAt) != 0x8664 ||
        readLittle<uint16_t>(headers + kOptionalHeaderAt) != 0x20B)
        return std::nullopt;
    return PeIdentity{readLittle<uint32_t>(headers + kTimeDateStampAt),
                      readLittle<uint32_t>(headers + kSizeOfImageAt)};
}

}  // namespace dx::loader
