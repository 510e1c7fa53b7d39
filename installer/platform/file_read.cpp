/*
 * Reads files through one open helper and one ReadFile step, which the whole-file read, the start
 * read and the hash repeat in loops and the line reader receives as its source. A step may return
 * fewer bytes than asked for, so only 0 means the end. Failures come back as errors that are given
 * the path.
 */
#include "installer/platform/file_read.h"

#include <windows.h>

#include <algorithm>
#include <memory>

#include "common/sha256.h"
#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

// All three share modes are granted, so other programs may read, write, rename or delete the file
// while it is open here.
Result<ScopedHandle> openForReading(std::string_view path) {
    ScopedHandle handle(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle)
        return fail(lastSystemError("open", path));
    return handle;
}

// Large files are hashed in chunks of this size (one ReadFile call each).
constexpr size_t kHashChunkBytes = 1u << 20;

// One ReadFile call of at most `capacity` bytes; 0 at the end of the file.
Result<size_t> readSome(HANDLE handle, char* buffer, size_t capacity, std::string_view path) {
    DWORD got = 0;
    // The cap keeps the narrowing to DWORD exact for every capacity.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 20));
    if (!ReadFile(handle, buffer, want, &got, nullptr))
        return fail(lastSystemError("read", path));
    return size_t{got};
}

}  // namespace

Result<std::string> readWholeFile(std::string_view path, uint64_t maxBytes) {
    Result<ScopedHandle> file = openForReading(path);
    if (!file)
        return fail(std::move(file.error()));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file->get(), &size))
        return fail(lastSystemError("stat", path));
    if (static_cast<uint64_t>(size.QuadPart) > maxBytes)
        return fail(systemError(ERROR_FILE_TOO_LARGE, "read", path));
    // The size is a hint only: the file may grow or shrink while it is read.
    std::string content;
    // The check above bounds this reservation by `maxBytes`.
    content.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[64 * 1024];
    for (;;) {
        Result<size_t> got = readSome(file->get(), buffer, sizeof buffer, path);
        if (!got)
            return fail(std::move(got.error()));
        if (*got == 0)
            return content;
        // Tested before appending, since the file may have grown. With a limit of 100, a file of
        // 100 bytes is returned and one of 101 fails.
        if (content.size() + *got > maxBytes)
            return fail(systemError(ERROR_FILE_TOO_LARGE, "read", path));
        content.append(buffer, *got);
    }
}

Result<std::string> readFileStart(std::string_view path, size_t maxBytes) {
    Result<ScopedHandle> file = openForReading(path);
    if (!file)
        return fail(std::move(file.error()));
    std::string content(maxBytes, '\0');
    size_t have = 0;
    while (have < maxBytes) {
        Result<size_t> got = readSome(file->get(), content.data() + have, maxBytes - have, path);
        if (!got)
            return fail(std::move(got.error()));
        if (*got == 0)
            break;
        have += *got;
    }
    // A file shorter than `maxBytes` is no error; the unused zero bytes are cut off.
    content.resize(have);
    return content;
}

Result<std::string> hashFileWithStart(std::string_view path, size_t startBytes,
                                      std::string& start) {
    // Cleared before the open, so a failure there leaves no bytes from an earlier call. A read
    // that fails later can leave a partial start.
    start.clear();
    Result<ScopedHandle> file = openForReading(path);
    if (!file)
        return fail(std::move(file.error()));
    // On the heap, because 1 MiB is the whole default stack of a Windows thread.
    std::unique_ptr<char[]> buffer(new char[kHashChunkBytes]);
    Sha256Hasher hasher;
    for (;;) {
        Result<size_t> got = readSome(file->get(), buffer.get(), kHashChunkBytes, path);
        if (!got)
            return fail(std::move(got.error()));
        if (*got == 0)
            break;
        // The start may span chunks: for 1.5 MiB, a full first chunk gives 1 MiB and the next one
        // adds the missing half.
        if (start.size() < startBytes)
            start.append(buffer.get(), std::min(*got, startBytes - start.size()));
        hasher.update(std::span(reinterpret_cast<const uint8_t*>(buffer.get()), *got));
    }
    const std::optional<Sha256Digest> digest = hasher.finish();
    if (!digest)
        return fail(systemError(hasher.error(), "read", path));
    return sha256Hex(*digest);
}

Result<LineReader> openLineReader(std::string_view path) {
    Result<ScopedHandle> file = openForReading(path);
    if (!file)
        return fail(std::move(file.error()));
    // The reader is copyable, so the handle it reads through is shared by its copies.
    auto handle = std::make_shared<ScopedHandle>(std::move(*file));
    // `path` is a view that may end before the reader does, so the name is copied. Copies of the
    // reader share the file position too: bytes read through one are not delivered to another.
    return LineReader([handle, name = std::string(path)](char* buffer, size_t capacity) {
        return readSome(handle->get(), buffer, capacity, name);
    });
}

}  // namespace dx
