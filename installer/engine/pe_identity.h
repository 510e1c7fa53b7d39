// The build identity of a game executable, read from the headers at the start of its file.
// Platform-free: it looks at bytes only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dx {

inline constexpr uint16_t kMachineAmd64 = 0x8664;
inline constexpr uint16_t kMagicPe32Plus = 0x20B;

// The build identity fields of a 64-bit PE image.
struct PeIdentity {
    uint16_t machine = 0;        // COFF file header Machine
    uint16_t optionalMagic = 0;  // optional header Magic (0x20B for PE32+)
    uint32_t timeDateStamp = 0;  // COFF file header TimeDateStamp
    uint32_t sizeOfImage = 0;    // optional header SizeOfImage (PE32+ only, else 0)
};

// Parses the headers at the start of an image file. Null when the bytes are not a PE image whose
// headers lie within `headers`.
std::optional<PeIdentity> parsePeIdentity(std::string_view headers);

}  // namespace dx
