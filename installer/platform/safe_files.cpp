/*
 * Creates folders, removes files and replaces file contents by way of a temporary file that is
 * moved over the destination once it is complete. writeFileAtomic pulls the bytes from a
 * ByteSource, and copyFile is the same path fed from an open file. A temporary file left by an
 * interrupted run is recognised by its prefix and digits and deleted by removeStaleAtomicWrites.
 * rejectLinkedTarget only inspects a path; the writing functions do not call it, so a caller that
 * needs the check runs it first. Successful changes are reported through noteFileChange to one
 * observer shared by the whole process.
 */
#include "installer/platform/safe_files.h"

#include <algorithm>
#include <random>
#include <vector>

#include "common/utf.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {

namespace {

FileChangeObserver fileChangeObserver = nullptr;

// Errors met together, as one error: their texts one per line. The first stays attached as the
// cause so that its class can still be tested.
Error joinErrors(const std::vector<Error>& errors) {
    // Needs at least one error, since front() of an empty vector is undefined. A single error
    // passes through unwrapped.
    if (errors.size() == 1)
        return errors.front();
    std::string text;
    for (const Error& error : errors) {
        if (!text.empty())
            text += '\n';
        text += error.text();
    }
    return Error::wrap(std::move(text), errors.front());
}

// True when `path` cannot be opened for writing because another program has it open without
// sharing (a running game keeps its loaded DLLs so).
bool heldByAnotherProgram(const std::string& path) {
    // The probe shares everything and creates nothing, so a sharing violation comes from the way
    // the other side opened the file. Any other failure, such as missing permission, counts as not
    // held.
    ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

// One to ten decimal digits, the form removeStaleAtomicWrites looks for. Names may repeat;
// CREATE_NEW in writeFileAtomic catches that. Each thread has its own generator, so no lock is
// needed.
std::string randomDigits() {
    static thread_local std::mt19937_64 generator{(uint64_t{std::random_device{}()} << 32) ^
                                                  std::random_device{}() ^ GetTickCount64()};
    return std::to_string(generator() % 10'000'000'000ULL);
}

}  // namespace

void noteFileChange() {
    if (fileChangeObserver != nullptr)
        fileChangeObserver();
}

void setFileChangeObserver(FileChangeObserver observer) {
    fileChangeObserver = observer;
}

// Tries the full path first and climbs only when a parent is missing. With only "C:\a" present,
// "C:\a\b\c" fails, the recursive call creates "C:\a\b", and the second attempt creates "c".
Status createDirectories(std::string_view dirPath) {
    const std::string dir(dirPath);
    const std::wstring wide = toWide(dir);
    const auto isDirectory = [&] {
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        noteFileChange();
        return {};
    }
    DWORD code = GetLastError();
    // ERROR_ACCESS_DENIED also comes for an existing drive root.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED)
        return isDirectory() ? Status{} : fail(systemError(code, "mkdir", dir));
    if (code != ERROR_PATH_NOT_FOUND)
        return fail(systemError(code, "mkdir", dir));
    const std::string parent = parentPath(dir);
    // Ends the recursion: the parent of "C:\" is "C:\" again, and the parent of a bare name is
    // ".".
    if (parent == dir || parent == "." || parent.empty())
        return fail(systemError(code, "mkdir", dir));
    if (Status status = createDirectories(parent); !status)
        return status;
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        noteFileChange();
        return {};
    }
    code = GetLastError();
    // Another thread or process may have created the folder since the first attempt.
    if (code == ERROR_ALREADY_EXISTS && isDirectory())
        return {};
    return fail(systemError(code, "mkdir", dir));
}

// A file that is already gone counts as removed, but the observer is not told because nothing
// changed.
Status removeFile(std::string_view path) {
    if (!DeleteFileW(toWide(path).c_str())) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {};
        return fail(systemError(code, "remove", path));
    }
    noteFileChange();
    return {};
}

// Unlike removeFile, a missing folder is an error here; so is a folder that still has entries,
// which Windows refuses to remove.
Status removeEmptyDirectory(std::string_view path) {
    if (!RemoveDirectoryW(toWide(path).c_str()))
        return fail(lastSystemError("remove", path));
    noteFileChange();
    return {};
}

Status removeStaleAtomicWrites(std::string_view dir) {
    WIN32_FIND_DATAW found{};
    const std::string pattern = joinPath({dir, std::string(kAtomicWritePrefix) + "*"});
    const FindHandle search(FindFirstFileW(toWide(pattern).c_str(), &found));
    if (!search) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {};
        return fail(systemError(code, "open", dir));
    }
    // Paths are collected first and deleted after the loop, so the search does not run over a
    // folder that these deletions are changing.
    std::vector<std::string> stale;
    do {
        // The pattern also matches short (8.3) names and ignores letter case, so the long name
        // is checked again before its digits are looked at.
        const std::string name = fromWide(found.cFileName);
        // At least one digit and nothing else must follow the prefix: "42" passes, while "42a" or
        // the bare prefix does not.
        const bool ours =
            name.starts_with(kAtomicWritePrefix) && name.size() > kAtomicWritePrefix.size() &&
            name.find_first_not_of("0123456789", kAtomicWritePrefix.size()) == std::string::npos;
        if (ours && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            stale.push_back(joinPath({dir, name}));
    } while (FindNextFileW(search.get(), &found));
    for (const std::string& path : stale)
        if (Status status = removeFile(path); !status)
            return status;
    return {};
}

// Below the root any reparse point is refused, even one that is not a link; at the root only
// isLink counts.
bool refusedAsLink(const FileStatus& status, bool isRoot) {
    if (isRoot)
        return status.isLink;
    return status.isReparsePoint || status.isLink;
}

// Checks each element from the base downwards. For base "C:\g" and path "a/b.dll" it looks at
// "C:\g\a", then "C:\g\a\b.dll". An empty path passes without any look at the disk.
Status rejectLinkedTarget(std::string_view base, std::string_view path) {
    if (path.empty())
        return {};
    // Must come before the walk: it rules out volumes and climbing through "..", so the prefix
    // built below stays under the base.
    if (!isLocalPath(path))
        return fail(errorf("geçersiz hedef yolu: %s", path));
    const std::string cleaned = cleanPath(path);
    const auto refused = [&] {
        return fail(errorf("bağlantı üzerinden oyun dosyası yazılamaz: %s", path));
    };
    if (cleaned == ".") {
        // The root itself: a junction is accepted (Xbox PC installs reach the game through one),
        // a symbolic link is not.
        Result<FileStatus> status = statPath(base, FollowLinks::no);
        // A root that does not exist yet cannot be a link, so it is accepted.
        if (!status)
            return isNotExist(status.error()) ? Status{} : fail(std::move(status.error()));
        return refusedAsLink(*status, true) ? refused() : Status{};
    }
    std::string prefix(base);
    size_t start = 0;
    while (start < cleaned.size()) {
        size_t end = cleaned.find('\\', start);
        if (end == std::string::npos)
            end = cleaned.size();
        prefix = joinPath({prefix, std::string_view(cleaned).substr(start, end - start)});
        start = end + 1;
        Result<FileStatus> status = statPath(prefix, FollowLinks::no);
        if (!status) {
            if (isNotExist(status.error()))
                return {};  // nothing below a missing element can be a link
            return fail(std::move(status.error()));
        }
        if (refusedAsLink(*status, false))
            return refused();
    }
    return {};
}

// Each call shortens the view from the front, so the next one continues there; once it is empty
// the result is 0, which means the end. The bytes are not owned and must outlive the source.
Result<size_t> MemorySource::read(std::span<uint8_t> buffer) {
    const size_t count = std::min(buffer.size(), bytes_.size());
    std::copy_n(bytes_.begin(), count, buffer.begin());
    bytes_ = bytes_.subspan(count);
    return count;
}

Status writeFileAtomic(std::string_view destination, ByteSource& source) {
    const std::string dest(destination);
    const std::string dir = parentPath(dest);
    if (Status status = createDirectories(dir); !status)
        return status;

    std::string tempPath;
    ScopedHandle temp;
    for (int attempt = 0; attempt < 100 && !temp.valid(); ++attempt) {
        // The temporary file sits in the destination's own folder, so the final move normally
        // stays on one volume and is a rename, not a copy.
        tempPath = joinPath({dir, std::string(kAtomicWritePrefix) + randomDigits()});
        temp = ScopedHandle(CreateFileW(toWide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a name already taken is worth another try; any other failure would repeat with each
        // new name.
        if (!temp.valid() && GetLastError() != ERROR_FILE_EXISTS)
            return fail(lastSystemError("open", tempPath));
    }
    if (!temp.valid())
        return fail(systemError(ERROR_FILE_EXISTS, "open", tempPath));
    noteFileChange();

    // From here on the temporary file is removed on every way out unless it was moved into place.
    struct TempRemover {
        const std::wstring path;
        bool moved = false;
        ~TempRemover() {
            if (!moved && DeleteFileW(path.c_str()))
                noteFileChange();
        }
    } remover{toWide(tempPath)};

    std::vector<Error> errors;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        Result<size_t> got = source.read(buffer);
        if (!got) {
            errors.push_back(std::move(got.error()));
            break;
        }
        // Zero ends the copy, so a source may return it only when it has no more data.
        if (*got == 0)
            break;
        // WriteFile may accept fewer bytes than offered; the loop sends the rest from where it
        // stopped.
        size_t done = 0;
        while (done < *got) {
            DWORD written = 0;
            if (!WriteFile(temp.get(), buffer.data() + done, static_cast<DWORD>(*got - done),
                           &written, nullptr)) {
                errors.push_back(lastSystemError("write", tempPath));
                break;
            }
            done += written;
            noteFileChange();
        }
        // The break above leaves only the inner loop; this one stops reading after a failed write.
        if (!errors.empty())
            break;
    }
    // The data is forced to disk before the move, so that after a power loss the destination's
    // name does not point at contents still unwritten.
    if (errors.empty() && !FlushFileBuffers(temp.get()))
        errors.push_back(lastSystemError("sync", tempPath));
    // Closed explicitly, also after an error: the file was opened without sharing, so neither the
    // move nor the remover's delete could succeed while this handle is open.
    if (!temp.close())
        errors.push_back(lastSystemError("close", tempPath));
    if (!errors.empty())
        return fail(joinErrors(errors));

    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy
    // that could stop halfway.
    if (!MoveFileExW(remover.path.c_str(), toWide(dest).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        // Replacing a file that a running program holds fails as access denied; tell the user
        // that the file is in use instead of sending them to the folder permissions.
        if (code == ERROR_ACCESS_DENIED && heldByAnotherProgram(dest))
            code = ERROR_SHARING_VIOLATION;
        return fail(systemError(code, "rename " + tempPath, dest));
    }
    // Set only after the move succeeded; on a failed move the remover still deletes the temporary
    // file and the old destination stays.
    remover.moved = true;
    noteFileChange();
    return {};
}

namespace {

// Borrows the handle and never closes it; in copyFile the ScopedHandle outlives this object.
class FileSource : public ByteSource {
  public:
    FileSource(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    Result<size_t> read(std::span<uint8_t> buffer) override {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so a larger buffer is filled at most 1 GiB per call; a
        // short read is fine because the caller asks again.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
        if (!ReadFile(file_, buffer.data(), want, &got, nullptr))
            return fail(lastSystemError("read", path_));
        return got;
    }

  private:
    HANDLE file_;
    std::string path_;
};

}  // namespace

Status copyFile(std::string_view source, std::string_view destination) {
    const std::string from(source);
    // Other programs may keep reading or writing the source meanwhile, but cannot delete or rename
    // it while this handle is open.
    ScopedHandle file(CreateFileW(toWide(from).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(lastSystemError("open", from));
    FileSource bytes(file.get(), from);
    // Only the contents are carried over; the attributes and times of the source are not.
    return writeFileAtomic(destination, bytes);
}

}  // namespace dx
