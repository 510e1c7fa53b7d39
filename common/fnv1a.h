// FNV-1a, 64-bit: the hash of catalog keys and sources.
#pragma once

#include <cstdint>
#include <string_view>

namespace dx {

inline constexpr uint64_t kFnv1aOffset = 14695981039346656037ull;
inline constexpr uint64_t kFnv1aPrime = 1099511628211ull;

// Passing an earlier result as `hash` continues it, so data hashed in pieces gives the same value
// as in one go. Zero bytes return `hash` unchanged.
constexpr uint64_t fnv1a64(const unsigned char* data, size_t size, uint64_t hash = kFnv1aOffset) {
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= kFnv1aPrime;
    }
    return hash;
}

constexpr uint64_t fnv1a64(std::string_view text) {
    uint64_t hash = kFnv1aOffset;
    for (const char c : text) {
        // Without the cast a negative char would sign-extend into the upper 56 bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnv1aPrime;
    }
    return hash;
}

}  // namespace dx
