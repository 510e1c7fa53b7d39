#include "installer/engine/install_ownership.h"

#include <algorithm>
#include <random>
#include <vector>

#include "common/utf.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {

bool ScopedHandle::close() {
    if (!valid()) {
        handle_ = nullptr;
        return true;
    }
    const bool closed = CloseHandle(std::exchange(handle_, nullptr)) != 0;
    return closed;
}

namespace {

FileChangeObserver fileChangeObserver = nullptr;

// Every change this module makes to the file system is announced here, so that a test can stop
// the process between any two of them.
void noteFileChange() {
    if (fileChangeObserver != nullptr)
        fileChangeObserver();
}

// Errors met together, as one error: their texts one per line. The first stays attached as the
// cause so that its class can still be tested.
Error joinErrors(const std::vector<Error>& errors) {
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
    ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !file.valid() && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string randomDigits() {
    static thread_local std::mt19937_64 generator{(uint64_t{std::random_device{}()} << 32) ^
                                                  std::random_device{}() ^ GetTickCount64()};
    return std::to_string(generator() % 10'000'000'000ULL);
}

}  // namespace

void setFileChangeObserver(FileChangeObserver observer) {
    fileChangeObserver = observer;
}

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
    if (parent == dir || parent == "." || parent.empty())
        return fail(systemError(code, "mkdir", dir));
    if (Status status = createDirectories(parent); !status)
        return status;
    if (CreateDirectoryW(wide.c_str(), nullptr)) {
        noteFileChange();
        return {};
    }
    code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && isDirectory())
        return {};
    return fail(systemError(code, "mkdir", dir));
}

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

Status removeEmptyDirectory(std::string_view path) {
    if (!RemoveDirectoryW(toWide(path).c_str()))
        return fail(lastSystemError("remove", path));
    noteFileChange();
    return {};
}

namespace {

Status removeStaleAtomicWrites(std::string_view dir) {
    WIN32_FIND_DATAW found{};
    const std::string pattern = joinPath({dir, std::string(kAtomicWritePrefix) + "*"});
    const HANDLE search = FindFirstFileW(toWide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return {};
        return fail(systemError(code, "open", dir));
    }
    std::vector<std::string> stale;
    do {
        // The pattern also matches short (8.3) names and ignores letter case, so the long name
        // is checked again before its digits are looked at.
        const std::string name = fromWide(found.cFileName);
        const bool ours =
            name.starts_with(kAtomicWritePrefix) && name.size() > kAtomicWritePrefix.size() &&
            name.find_first_not_of("0123456789", kAtomicWritePrefix.size()) == std::string::npos;
        if (ours && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            stale.push_back(joinPath({dir, name}));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::string& path : stale)
        if (Status status = removeFile(path); !status)
            return status;
    return {};
}

}  // namespace

Status removeInterruptedWrites(std::string_view stateDir, std::string_view gameDir,
                               std::string_view backupDir, const std::vector<std::string>& paths) {
    std::vector<std::string> dirs = {std::string(stateDir), std::string(backupDir)};
    for (const std::string& path : paths)
        for (std::string_view base : {gameDir, backupDir})
            dirs.push_back(parentPath(joinPath({base, path})));
    std::vector<std::string> seen;
    for (const std::string& dir : dirs) {
        const std::string key = pathKey(dir);
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        if (Status status = removeStaleAtomicWrites(dir); !status)
            return status;
    }
    return {};
}

Result<std::string> chooseBackupDir(std::string_view stateDir, LegacyBackupDir legacy) {
    const std::string current = joinPath({stateDir, kBackupDirName});
    Result<FileStatus> status = statPath(current, FollowLinks::no);
    if (status)
        return current;
    if (!isNotExist(status.error()))
        return fail(std::move(status.error()));
    const std::string earlier = joinPath({stateDir, kLegacyBackupDirName});
    Result<FileStatus> earlierStatus = statPath(earlier, FollowLinks::no);
    if (earlierStatus && (legacy == LegacyBackupDir::anyEntry || earlierStatus->isDirectory))
        return earlier;
    return current;
}

bool recordBelongsToProfile(std::string_view profileId, std::string_view recordGameId) {
    if (recordGameId.empty() || recordGameId == profileId)
        return true;
    static constexpr std::pair<std::string_view, std::string_view> kAccepted[] = {
        {"steam-2000950", "cod_mw19"}, {"steam-3595230", "mw2"}, {"mw2", "steam-3595230"}};
    for (const auto& [profile, record] : kAccepted)
        if (profile == profileId && record == recordGameId)
            return true;
    return false;
}

Result<ScopedHandle> openInstallLock(std::string_view gameDir) {
    if (Status status = rejectLinkedTarget(gameDir, kInstallLockName); !status)
        return fail(std::move(status.error()));
    if (Status status = createDirectories(std::string(gameDir)); !status)
        return fail(std::move(status.error()));
    const std::string path = joinPath({gameDir, kInstallLockName});
    ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(lastSystemError("open", path));
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        noteFileChange();
    OVERLAPPED at{};  // offset 0
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)) {
        const Error cause = lastSystemError("lock", path);
        file.reset();
        return fail(errorf("oyun klasörüne başka bir kurulum erişiyor: %w", cause));
    }
    return file;
}

Result<std::string> productStateDir(std::string_view gameDir, std::string_view productId) {
    if (productId.empty())
        return std::string(gameDir);
    if (!validProductId(productId))
        return fail(Error("geçersiz ürün kimliği"));
    if (Status status = rejectLinkedTarget(gameDir, joinPath({kProductsDirName, productId}));
        !status)
        return fail(std::move(status.error()));
    return joinPath({gameDir, kProductsDirName, productId});
}

Result<std::vector<std::string>> productDirectories(std::string_view gameDir) {
    if (Status status = rejectLinkedTarget(gameDir, kProductsDirName); !status)
        return fail(std::move(status.error()));
    const std::string dir = joinPath({gameDir, kProductsDirName});
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(toWide(joinPath({dir, "*"})).c_str(), &found);
    std::vector<std::string> names;
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return names;
        return fail(systemError(code, "open", dir));
    }
    DWORD code = ERROR_NO_MORE_FILES;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(fromWide(name));
    } while (FindNextFileW(search, &found) || (code = GetLastError()) != ERROR_NO_MORE_FILES);
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES)
        return fail(systemError(code, "readdir", dir));
    std::sort(names.begin(), names.end());
    return names;
}

Result<InstallState> readInstallState(std::string_view stateDir, std::string* pathOut) {
    std::string ignored;
    std::string& path = pathOut ? *pathOut : ignored;
    for (std::string_view name : {kPendingRecordName, kInstallRecordName, kLegacyRecordName}) {
        path = joinPath({stateDir, name});
        if (Status status = rejectLinkedTarget(stateDir, name); !status)
            return fail(std::move(status.error()));
        Result<std::string> bytes = readWholeFile(path);
        if (!bytes) {
            if (isNotExist(bytes.error()))
                continue;
            return fail(std::move(bytes.error()));
        }
        Result<InstallState> state = decodeInstallState(*bytes);
        if (!state)
            return fail(errorf("kurulum kaydı okunamadı: %w", state.error()));
        for (const auto* list : {&state->installed, &state->backups})
            for (const std::string& entry : *list)
                if (!validPayloadPath(entry))
                    return fail(errorf("geçersiz kurulum kaydı yolu: %s", entry));
        return state;
    }
    path.clear();
    return fail(
        systemError(ERROR_FILE_NOT_FOUND, "open", joinPath({stateDir, kInstallRecordName})));
}

Result<LockedGameFolder> lockGameFolder(const GameManifest& profile, std::string_view root) {
    LockedGameFolder folder;
    folder.gameDir = joinPath({root, profile.installSubdir});
    if (Status status = rejectLinkedTarget(root, profile.installSubdir); !status)
        return fail(std::move(status.error()));
    Result<ScopedHandle> lock = openInstallLock(folder.gameDir);
    if (!lock)
        return fail(std::move(lock.error()));
    folder.lock = std::move(*lock);
    Result<std::string> stateDir = productStateDir(folder.gameDir, profile.productId);
    if (!stateDir)
        return fail(std::move(stateDir.error()));
    folder.stateDir = std::move(*stateDir);
    return folder;
}

Status checkInstallOwnership(std::string_view gameDir, std::string_view ownProductId,
                             const std::vector<std::string>& paths) {
    Result<std::vector<std::string>> entries = productDirectories(gameDir);
    if (!entries)
        return fail(std::move(entries.error()));
    std::vector<std::string> products;
    if (!ownProductId.empty())
        products.push_back({});  // the base patch
    for (const std::string& entry : *entries)
        if (entry != ownProductId)
            products.push_back(entry);

    std::vector<std::string> keys;
    for (const std::string& p : paths)
        keys.push_back(installTargetKey(p));

    for (const std::string& product : products) {
        Result<std::string> stateDir = productStateDir(gameDir, product);
        if (!stateDir)
            return fail(std::move(stateDir.error()));
        Result<InstallState> state = readInstallState(*stateDir, nullptr);
        if (!state) {
            if (isNotExist(state.error()))
                continue;
            return fail(std::move(state.error()));
        }
        for (const std::string& entry : state->installed) {
            const std::string entryKey = installTargetKey(entry);
            for (size_t i = 0; i < paths.size(); ++i) {
                const std::string& key = keys[i];
                const bool collide = entryKey == key || entryKey.starts_with(key + "/") ||
                                     key.starts_with(entryKey + "/");
                if (collide)
                    return fail(
                        errorf("başka bir yama veya dublaj bu dosyayı kullanıyor: %s", paths[i]));
            }
        }
    }
    return {};
}

bool refusedAsLink(const FileStatus& status, bool isRoot) {
    if (isRoot)
        return status.isLink;
    return status.isReparsePoint || status.isLink;
}

Status rejectLinkedTarget(std::string_view base, std::string_view path) {
    if (path.empty())
        return {};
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
        tempPath = joinPath({dir, std::string(kAtomicWritePrefix) + randomDigits()});
        temp = ScopedHandle(CreateFileW(toWide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        if (*got == 0)
            break;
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
        if (!errors.empty())
            break;
    }
    if (errors.empty() && !FlushFileBuffers(temp.get()))
        errors.push_back(lastSystemError("sync", tempPath));
    if (!temp.close())
        errors.push_back(lastSystemError("close", tempPath));
    if (!errors.empty())
        return fail(joinErrors(errors));

    if (!MoveFileExW(remover.path.c_str(), toWide(dest).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        // Replacing a file that a running program holds fails as access denied; tell the user
        // that the file is in use instead of sending them to the folder permissions.
        if (code == ERROR_ACCESS_DENIED && heldByAnotherProgram(dest))
            code = ERROR_SHARING_VIOLATION;
        return fail(systemError(code, "rename " + tempPath, dest));
    }
    remover.moved = true;
    noteFileChange();
    return {};
}

namespace {

class FileSource : public ByteSource {
  public:
    FileSource(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    Result<size_t> read(std::span<uint8_t> buffer) override {
        DWORD got = 0;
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
    ScopedHandle file(CreateFileW(toWide(from).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(lastSystemError("open", from));
    FileSource bytes(file.get(), from);
    return writeFileAtomic(destination, bytes);
}

Status restoreInstalledFile(std::string_view gameDir, std::string_view backupDir,
                            std::string_view path, const std::vector<std::string>& backups,
                            bool restoreUnrecorded) {
    if (!isLocalPath(path))
        return fail(errorf("geçersiz kurulum kaydı yolu: %s", path));
    const bool recorded = containsInstallTarget(backups, path);
    const std::string gamePath = joinPath({gameDir, path});
    if (recorded || restoreUnrecorded) {
        const std::string backupPath = joinPath({backupDir, path});
        Result<FileStatus> backup = statPath(backupPath, FollowLinks::yes);
        if (backup) {
            if (Status status = copyFile(backupPath, gamePath); !status)
                return fail(errorf("geri yükleme başarısız (%s): %w", path, status.error()));
            return {};
        }
        if (!isNotExist(backup.error()))
            return fail(std::move(backup.error()));
        if (recorded)
            return fail(Error::patchFailure(
                "Özgün oyun yedeği bulunamadı. Mağaza uygulamasından oyun dosyalarını doğrulayın.",
                errorf("orijinal dosya yedeği bulunamadı: %s", path)));
    }
    return removeFile(gamePath);
}

}  // namespace dx
