#include "loader/pe_identity.h"

#include <cstddef>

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

// The header offsets of pe_headers.h are those of the system's declarations.
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == kNtHeadersOffsetAt);
static_assert(offsetof(IMAGE_NT_HEADERS64, FileHeader) + offsetof(IMAGE_FILE_HEADER, Machine) ==
              kMachineAt);
static_assert(offsetof(IMAGE_NT_HEADERS64, FileHeader) +
                  offsetof(IMAGE_FILE_HEADER, TimeDateStamp) ==
              kTimeDateStampAt);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) == kOptionalHeaderAt);
static_assert(offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                  offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage) ==
              kSizeOfImageAt);

std::optional<PeIdentity> readPeIdentity(HMODULE module) {
    if (module == nullptr)
        return std::nullopt;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    return peIdentityFromHeaders(base, readableFrom(base));
}

}  // namespace dx::loader
