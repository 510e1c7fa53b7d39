// libFuzzer target: the two readers of an executable's build identity from any header bytes: the
// installer's (from the file) and the loader's (from the image in memory). Where both look at the
// same fields they agree: an x86-64 PE32+ image that one accepts, the other accepts with the same
// time stamp and image size. Reads stay within the bytes given (the sanitizers watch).
#include <cstring>

#include "installer/engine/pe_identity.h"
#include "loader/pe_headers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<dx::PeIdentity> file = dx::parsePeIdentity(dx::fuzz::text(data, size));
    const std::optional<dx::loader::PeIdentity> memory =
        dx::loader::peIdentityFromHeaders(data, size);

    if (memory) {
        // The installer also wants the optional header to be declared long enough to hold
        // SizeOfImage.
        uint32_t ntOffset = 0;
        std::memcpy(&ntOffset, data + 0x3C, sizeof ntOffset);
        uint16_t optionalSize = 0;
        std::memcpy(&optionalSize, data + ntOffset + 20, sizeof optionalSize);
        if (optionalSize >= 60) {
            DX_FUZZ_CHECK(file.has_value());
            DX_FUZZ_CHECK(file->machine == dx::kMachineAmd64);
            DX_FUZZ_CHECK(file->optionalMagic == dx::kMagicPe32Plus);
            DX_FUZZ_CHECK(file->timeDateStamp == memory->timestamp);
            DX_FUZZ_CHECK(file->sizeOfImage == memory->imageSize);
        }
    }
    if (file && file->machine == dx::kMachineAmd64 && file->optionalMagic == dx::kMagicPe32Plus) {
        uint32_t ntOffset = 0;
        std::memcpy(&ntOffset, data + 0x3C, sizeof ntOffset);
        // The loader accepts header offsets of 1 to 1 MiB only.
        if (ntOffset >= 1 && ntOffset <= 1048576) {
            DX_FUZZ_CHECK(memory.has_value());
            DX_FUZZ_CHECK(memory->timestamp == file->timeDateStamp);
            DX_FUZZ_CHECK(memory->imageSize == file->sizeOfImage);
        }
    }
    // The loader reads nothing past the bytes it is told are readable: with one byte fewer than
    // an accepted image's headers need, it refuses.
    if (memory) {
        uint32_t ntOffset = 0;
        std::memcpy(&ntOffset, data + 0x3C, sizeof ntOffset);
        const size_t needed = ntOffset + dx::loader::kSizeOfImageAt + 4;
        DX_FUZZ_CHECK(!dx::loader::peIdentityFromHeaders(data, needed - 1).has_value());
        DX_FUZZ_CHECK(dx::loader::peIdentityFromHeaders(data, needed).has_value());
    }
    return 0;
}
