// SHA-256 through the system's hash provider (Windows CNG).
//
// Shared by the installer (which compares hex texts), the loader (raw digests) and the splash
// program, so it depends on nothing but Windows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dx {

using Sha256Digest = std::array<uint8_t, 32>;

// An incremental hash. Give it data with update(), then take the digest once with finish().
// The system provider fails only when out of memory; such a failure is kept, and finish() then
// returns nothing, so a failed hash never equals an expected digest.
class Sha256Hasher {
  public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(std::span<const uint8_t> data);
    // The digest of all data given; null if the provider failed. Ends the hash: later calls to
    // update() are ignored and later calls to finish() return null.
    std::optional<Sha256Digest> finish();
    // The Windows error code of the provider's failure; 0 while it has not failed.
    uint32_t error() const { return error_; }

  private:
    void* hash_ = nullptr;  // BCRYPT_HASH_HANDLE; null once finished or failed
    uint32_t error_ = 0;
};

// The digest of `data`; null only if the system provider failed.
std::optional<Sha256Digest> sha256(std::span<const uint8_t> data);

// Hashes a whole file, read in large sequential chunks. The file is opened with read and write
// sharing, so a file another program has open for writing can still be hashed. Returns 0 and sets
// `out`, or returns the Windows error code (2 for a missing file, 32 when another program holds
// it without sharing, 33 when a byte range is locked) and leaves `out` untouched.
uint32_t sha256File(const std::wstring& path, Sha256Digest& out);

// 64 lower-case hex digits.
std::string sha256Hex(const Sha256Digest& digest);

// True when both texts are 64 hex digits that denote the same digest, in either letter case.
bool sha256HexEqual(std::string_view a, std::string_view b);

}  // namespace dx
