// SHA-256 with the CPU's SHA instructions where it has them, else through the system's hash
// provider (Windows CNG).
//
// The installer hashes game executables of several hundred megabytes, so hashing speed is felt
// by the user. How fast CNG hashes depends on the provider behind it (Wine's is plain C, about a
// fifth of the speed of the CPU's SHA extensions), so this module uses the SHA extensions
// itself when CPUID reports them (with SSSE3 and SSE4.1) and leaves every other CPU to CNG,
// which stays the fallback and the reference the tests compare against.
//
// Shared by the installer (which compares hex texts), the loader (raw digests, inside the game
// process) and the splash program, so it depends on nothing but Windows, throws nothing and has
// no start-up work: the CPU is asked once, on first use.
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
// The path (CPU instructions or system provider) is chosen when the hasher is made. The system
// provider fails only when out of memory; such a failure is kept, and finish() then returns
// nothing, so a failed hash never equals an expected digest. The CPU path cannot fail.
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
    enum class Path : uint8_t { Cpu, System, Ended };

    Path path_ = Path::Ended;
    void* hash_ = nullptr;  // BCRYPT_HASH_HANDLE of the System path
    uint32_t error_ = 0;
    // The Cpu path: the chaining value, the bytes given so far, and the start of a block that is
    // not yet complete (length_ % 64 bytes of it are used).
    std::array<uint32_t, 8> state_{};
    uint64_t length_ = 0;
    std::array<uint8_t, 64> pending_{};
};

// The digest of `data`; null only if the system provider failed.
std::optional<Sha256Digest> sha256(std::span<const uint8_t> data);
// The digest of the bytes of `bytes`.
std::optional<Sha256Digest> sha256(std::string_view bytes);

// Hashes a whole file, read in large sequential chunks. The file is opened with read and write
// sharing, so a file another program has open for writing can still be hashed. Returns 0 and sets
// `out`, or returns the Windows error code (2 for a missing file, 32 when another program holds
// it without sharing, 33 when a byte range is locked) and leaves `out` untouched.
uint32_t sha256File(const std::wstring& path, Sha256Digest& out);

namespace detail {

// For tests and benchmarks only; product code never calls these. While forced, hashers made
// from then on use the system provider even where the CPU has the SHA instructions, so that both
// paths can be checked, and timed, on one machine.
void forceSha256SystemProvider(bool force);
// True when a hasher made now would use the CPU's SHA instructions.
bool sha256UsesCpuInstructions();

}  // namespace detail

// 64 lower-case hex digits.
std::string sha256Hex(const Sha256Digest& digest);

// True when both texts are 64 hex digits that denote the same digest, in either letter case.
bool sha256HexEqual(std::string_view a, std::string_view b);

}  // namespace dx
