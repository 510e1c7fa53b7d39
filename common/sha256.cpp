#include "common/sha256.h"

#include <windows.h>

#include <bcrypt.h>
#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "common/hex_digit.h"
#include "common/win32_handles.h"

namespace dx {
namespace {

// Whether the CPU has the SHA extensions and the SSSE3 and SSE4.1 instructions the SHA path uses
// around them. 64-bit Windows always saves the XMM registers, so no OS check is needed. Asked on
// first use rather than at start-up; two threads asking at once both store the same answer.
// 0: not asked yet, 1: no, 2: yes.
std::atomic<int> cpuShaSupport{0};
std::atomic<bool> systemProviderForced{false};

bool cpuHasShaExtensions() {
    int known = cpuShaSupport.load(std::memory_order_relaxed);
    if (known == 0) {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        bool has = false;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
            const bool ssse3 = (ecx & (1u << 9)) != 0;
            const bool sse41 = (ecx & (1u << 19)) != 0;
            // __get_cpuid_count fails when leaf 7 is beyond the CPU's highest leaf.
            if (ssse3 && sse41 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
                has = (ebx & (1u << 29)) != 0;
        }
        known = has ? 2 : 1;
        cpuShaSupport.store(known, std::memory_order_relaxed);
    }
    return known == 2;
}

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Runs the compression function over `blocks` 64-byte blocks with the SHA extensions. Only called
// when cpuHasShaExtensions() holds.
__attribute__((target("sha,sse4.1,ssse3"))) void compressBlocks(uint32_t state[8],
                                                                const uint8_t* data,
                                                                size_t blocks) {
    // SHA256RNDS2 keeps the eight working variables in two registers, lanes from high to low
    // (A, B, E, F) and (C, D, G, H). It runs two rounds: it takes both halves and the two message
    // words plus round constants in the low lanes of its third operand, and returns the new
    // (A, B, E, F); the new (C, D, G, H) is the old (A, B, E, F). So two calls with the roles
    // swapped run four rounds and leave each register holding its own half again.
    __m128i abef = _mm_set_epi32(static_cast<int>(state[0]), static_cast<int>(state[1]),
                                 static_cast<int>(state[4]), static_cast<int>(state[5]));
    __m128i cdgh = _mm_set_epi32(static_cast<int>(state[2]), static_cast<int>(state[3]),
                                 static_cast<int>(state[6]), static_cast<int>(state[7]));
    // Message words are big-endian; this reverses the bytes of each 32-bit lane.
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // The last sixteen message words W[t], four to a register: before group g (rounds 4g to
        // 4g+3) w[g % 4] holds W[4g-16..4g-13], w[(g+1) % 4] W[4g-12..], w[(g+2) % 4] W[4g-8..]
        // and w[(g+3) % 4] W[4g-4..4g-1].
        __m128i w[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        }
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g >= 4) {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16] for t = 4g..4g+3.
                // SHA256MSG1 gives W[t-16] + s0(W[t-15]); SHA256MSG2 adds s1(W[t-2]), taking the
                // words made in this group for the last two lanes.
                __m128i sum = _mm_sha256msg1_epu32(w[g % 4], w[(g + 1) % 4]);
                sum = _mm_add_epi32(sum, _mm_alignr_epi8(w[(g + 3) % 4], w[(g + 2) % 4], 4));
                w[g % 4] = _mm_sha256msg2_epu32(sum, w[(g + 3) % 4]);
            }
            const __m128i wk = _mm_add_epi32(
                w[g % 4],
                _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), abef);
    state[0] = lanes[3];
    state[1] = lanes[2];
    state[4] = lanes[1];
    state[5] = lanes[0];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), cdgh);
    state[2] = lanes[3];
    state[3] = lanes[2];
    state[6] = lanes[1];
    state[7] = lanes[0];
}

// The provider's pseudo-handle (Windows 10 and later; Wine 8 has it too). It needs no opening and
// no closing, so there is no provider lifetime to manage and no first-use race. The mingw headers
// do not declare it; the value is the one Windows' bcrypt.h gives.
BCRYPT_ALG_HANDLE sha256Algorithm() {
#ifdef BCRYPT_SHA256_ALG_HANDLE
    return BCRYPT_SHA256_ALG_HANDLE;
#else
    return reinterpret_cast<BCRYPT_ALG_HANDLE>(uintptr_t{0x41});
#endif
}

// The provider reports NTSTATUS values; callers of this module speak Windows error codes.
uint32_t errorFromStatus(NTSTATUS status) {
    constexpr NTSTATUS kNoMemory = static_cast<NTSTATUS>(0xC0000017);
    return status == kNoMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNAL_ERROR;
}

// Large reads keep the per-call overhead small next to the hashing; the game executable is
// several hundred megabytes.
constexpr DWORD kChunkSize = 4 << 20;

}  // namespace

Sha256Hasher::Sha256Hasher() {
    if (!systemProviderForced.load(std::memory_order_relaxed) && cpuHasShaExtensions()) {
        path_ = Path::Cpu;
        std::memcpy(state_.data(), kInitialState, sizeof kInitialState);
        return;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Without a caller buffer the provider allocates the hash object itself (Windows 7 and later).
    const NTSTATUS status = BCryptCreateHash(sha256Algorithm(), &hash, nullptr, 0, nullptr, 0, 0);
    if (BCRYPT_SUCCESS(status)) {
        path_ = Path::System;
        hash_ = hash;
    } else {
        error_ = errorFromStatus(status);
    }
}

Sha256Hasher::~Sha256Hasher() {
    if (hash_ != nullptr)
        BCryptDestroyHash(hash_);
}

void Sha256Hasher::update(std::span<const uint8_t> data) {
    if (path_ == Path::Cpu) {
        if (data.empty())
            return;
        const size_t used = length_ % 64;
        length_ += data.size();
        if (used != 0) {
            const size_t take = std::min(data.size(), 64 - used);
            std::memcpy(pending_.data() + used, data.data(), take);
            data = data.subspan(take);
            if (used + take < 64)
                return;
            compressBlocks(state_.data(), pending_.data(), 1);
        }
        compressBlocks(state_.data(), data.data(), data.size() / 64);
        const size_t rest = data.size() % 64;
        if (rest != 0)
            std::memcpy(pending_.data(), data.data() + data.size() - rest, rest);
        return;
    }

    // BCryptHashData takes a ULONG length, so huge spans go in pieces.
    constexpr size_t kMaxPiece = 1u << 30;
    while (path_ == Path::System && !data.empty()) {
        const size_t piece = data.size() < kMaxPiece ? data.size() : kMaxPiece;
        const NTSTATUS status =
            BCryptHashData(hash_, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(piece), 0);
        if (!BCRYPT_SUCCESS(status)) {
            error_ = errorFromStatus(status);
            BCryptDestroyHash(hash_);
            hash_ = nullptr;
            path_ = Path::Ended;
        }
        data = data.subspan(piece);
    }
}

std::optional<Sha256Digest> Sha256Hasher::finish() {
    if (path_ == Path::Cpu) {
        path_ = Path::Ended;
        // Padding: a one bit, zeros up to 8 bytes before a block end, then the message length in
        // bits as a big-endian 64-bit number.
        const size_t used = length_ % 64;
        pending_[used] = 0x80;
        std::memset(pending_.data() + used + 1, 0, 63 - used);
        if (used >= 56) {
            compressBlocks(state_.data(), pending_.data(), 1);
            pending_.fill(0);
        }
        const uint64_t bits = length_ * 8;
        for (int i = 0; i < 8; ++i)
            pending_[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        compressBlocks(state_.data(), pending_.data(), 1);
        Sha256Digest digest;
        for (size_t i = 0; i < 8; ++i) {
            for (size_t j = 0; j < 4; ++j)
                digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
        }
        return digest;
    }

    if (path_ != Path::System)
        return std::nullopt;
    path_ = Path::Ended;
    Sha256Digest digest;
    const NTSTATUS status = BCryptFinishHash(hash_, digest.data(), digest.size(), 0);
    BCryptDestroyHash(hash_);
    hash_ = nullptr;
    if (!BCRYPT_SUCCESS(status)) {
        error_ = errorFromStatus(status);
        return std::nullopt;
    }
    return digest;
}

std::optional<Sha256Digest> sha256(std::span<const uint8_t> data) {
    Sha256Hasher hasher;
    hasher.update(data);
    return hasher.finish();
}

std::optional<Sha256Digest> sha256(std::string_view bytes) {
    return sha256(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

uint32_t sha256File(const std::wstring& path, Sha256Digest& out) {
    const ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return GetLastError();

    // No exception may leave this function: the loader calls it inside the game.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kChunkSize]);
    if (!buffer)
        return ERROR_NOT_ENOUGH_MEMORY;

    Sha256Hasher hasher;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.get(), kChunkSize, &read, nullptr))
            return GetLastError();
        if (read == 0)
            break;
        hasher.update(std::span<const uint8_t>(buffer.get(), read));
    }
    const std::optional<Sha256Digest> digest = hasher.finish();
    if (!digest)
        return hasher.error();
    out = *digest;
    return 0;
}

namespace detail {

void forceSha256SystemProvider(bool force) {
    systemProviderForced.store(force, std::memory_order_relaxed);
}

bool sha256UsesCpuInstructions() {
    return !systemProviderForced.load(std::memory_order_relaxed) && cpuHasShaExtensions();
}

}  // namespace detail

std::string sha256Hex(const Sha256Digest& digest) {
    return lowerHex(digest);
}

bool sha256HexEqual(std::string_view a, std::string_view b) {
    constexpr size_t kLength = 2 * sizeof(Sha256Digest);
    if (a.size() != kLength || b.size() != kLength)
        return false;
    for (size_t i = 0; i < kLength; ++i) {
        const int x = hexDigitValue(a[i]);
        if (x < 0 || x != hexDigitValue(b[i]))
            return false;
    }
    return true;
}

}  // namespace dx
