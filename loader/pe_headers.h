// The identity of a 64-bit executable from the bytes of its headers. Platform-free: the loader
// passes the headers of the image mapped in its process (pe_identity.h); tests pass any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dx::loader {

struct PeIdentity {
    uint32_t timestamp;  // file header TimeDateStamp
    uint32_t imageSize;  // optional header SizeOfImage
};

// Where the fields lie: the NT headers start at the DOS header's e_lfanew; the optional header
// follows the 4-byte signature and the 20-byte file header.
inline constexpr size_t kDosHeaderBytes = 64;
inline constexpr size_t kNtHeadersOffsetAt = 0x3C;
inline constexpr size_t kMachineAt = 4;
inline constexpr size_t kTimeDateStampAt = 8;
inline constexpr size_t kOptionalHeaderAt = 24;
inline constexpr size_t kSizeOfImageAt = kOptionalHeaderAt + 56;

// The identity of the image whose first `readable` bytes start at `base`, or nothing when it is
// not a PE32+ x86-64 image: "MZ", a header offset of 1 to 1,048,576, the "PE\0\0" signature,
// machine 0x8664 and optional header magic 0x20B. Reads only the first `readable` bytes.
std::optional<PeIdentity> peIdentityFromHeaders(const unsigned char* base, size_t readable);

}  // namespace dx::loader
