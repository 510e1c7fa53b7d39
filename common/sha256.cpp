#include "common/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <memory>
#include <new>

namespace dx {
namespace {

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

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

}  // namespace

Sha256Hasher::Sha256Hasher() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Without a caller buffer the provider allocates the hash object itself (Windows 7 and later).
    const NTSTATUS status = BCryptCreateHash(sha256Algorithm(), &hash, nullptr, 0, nullptr, 0, 0);
    if (BCRYPT_SUCCESS(status))
        hash_ = hash;
    else
        error_ = errorFromStatus(status);
}

Sha256Hasher::~Sha256Hasher() {
    if (hash_ != nullptr)
        BCryptDestroyHash(hash_);
}

void Sha256Hasher::update(std::span<const uint8_t> data) {
    // BCryptHashData takes a ULONG length, so huge spans go in pieces.
    constexpr size_t kMaxPiece = 1u << 30;
    while (hash_ != nullptr && !data.empty()) {
        const size_t piece = data.size() < kMaxPiece ? data.size() : kMaxPiece;
        const NTSTATUS status =
            BCryptHashData(hash_, const_cast<PUCHAR>(data.data()), static_cast<ULONG>(piece), 0);
        if (!BCRYPT_SUCCESS(status)) {
            error_ = errorFromStatus(status);
            BCryptDestroyHash(hash_);
            hash_ = nullptr;
        }
        data = data.subspan(piece);
    }
}

std::optional<Sha256Digest> Sha256Hasher::finish() {
    if (hash_ == nullptr)
        return std::nullopt;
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

uint32_t sha256File(const std::wstring& path, Sha256Digest& out) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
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

std::string sha256Hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * digest.size(), '\0');
    for (size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return text;
}

bool sha256HexEqual(std::string_view a, std::string_view b) {
    constexpr size_t kLength = 2 * sizeof(Sha256Digest);
    if (a.size() != kLength || b.size() != kLength)
        return false;
    // The value of a hex digit, or -1.
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < kLength; ++i) {
        const int x = digit(a[i]);
        if (x < 0 || x != digit(b[i]))
            return false;
    }
    return true;
}

}  // namespace dx
