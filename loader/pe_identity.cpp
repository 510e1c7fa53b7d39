#include "loader/pe_identity.h"

#include <cstddef>
#include <cstring>

namespace dx::loader {

namespace {

// Bytes readable from `address` on, across consecutive committed readable regions.
size_t readableFrom(const unsigned char* address) {
    size_t total = 0;
    const unsigned char* next = address;
    for (;;) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(next, &region, sizeof(region)) != sizeof(region) ||
            region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
            return total;
        const auto* end = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;
        if (end <= next)
            return total;
        total += static_cast<size_t>(end - next);
        next = end;
        // The headers need at most a little over 1 MiB.
        if (total > (2u << 20))
            return total;
    }
}

}  // namespace

std::optional<PeIdentity> readPeIdentity(HMODULE module) {
    if (module == nullptr)
        return std::nullopt;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const size_t readable = readableFrom(base);
    IMAGE_DOS_HEADER dos{};
    if (readable < sizeof(dos))
        return std::nullopt;
    std::memcpy(&dos, base, sizeof(dos));
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 1 || dos.e_lfanew > 1048576)
        return std::nullopt;
    const size_t ntOffset = static_cast<size_t>(dos.e_lfanew);
    constexpr size_t kNeeded = offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                               offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage) + sizeof(DWORD);
    if (readable < ntOffset + kNeeded)
        return std::nullopt;
    IMAGE_NT_HEADERS64 nt{};
    std::memcpy(&nt, base + ntOffset, kNeeded);
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
        nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return std::nullopt;
    return PeIdentity{nt.FileHeader.TimeDateStamp, nt.OptionalHeader.SizeOfImage};
}

}  // namespace dx::loader
