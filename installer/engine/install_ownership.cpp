/*
 * Guards and reads the state that lets an install be undone. An install or removal starts with
 * lockGameFolder, which refuses links, takes the lock and then finds the product's state folder;
 * the other functions work on the folders it returns. readInstallState is the common way to a
 * record, and checkInstallOwnership uses it on the other products' folders to find clashing files.
 * A missing file or folder is often a normal answer here, while other failures are passed on, so
 * the difference between "not there" and "not readable" has to be kept.
 */
#include "installer/engine/install_ownership.h"

#include <algorithm>
#include <vector>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {

Status removeInterruptedWrites(std::string_view stateDir, std::string_view gameDir,
                               std::string_view backupDir, const std::vector<std::string>& paths) {
    std::vector<std::string> dirs = {std::string(stateDir), std::string(backupDir)};
    for (const std::string& path : paths)
        for (std::string_view base : {gameDir, backupDir})
            dirs.push_back(parentPath(joinPath({base, path})));
    std::vector<std::string> seen;
    for (const std::string& dir : dirs) {
        // Many files share a folder, so each folder is cleaned once. For bin/a.dll and bin/b.dll
        // the list holds six folders, but only four differ: state, backup, and bin below the game
        // and backup folders.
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
    // Only a folder known to be absent lets the earlier one be considered. With any other error
    // the current folder may well exist and hold backups, so guessing would risk using the wrong
    // one.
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
    // Each pair works in one direction, profile first. "mw2" and "steam-3595230" accept each
    // other's records because both directions are listed, while a "cod_mw19" profile does not
    // accept a "steam-2000950" record.
    static constexpr std::pair<std::string_view, std::string_view> kAccepted[] = {
        {"steam-2000950", "cod_mw19"}, {"steam-3595230", "mw2"}, {"mw2", "steam-3595230"}};
    for (const auto& [profile, record] : kAccepted)
        if (profile == profileId && record == recordGameId)
            return true;
    return false;
}

Result<ScopedHandle> openInstallLock(std::string_view gameDir) {
    // The link check comes before the folder and file are created, since creating them would
    // already follow a link.
    if (Status status = rejectLinkedTarget(gameDir, kInstallLockName); !status)
        return fail(std::move(status.error()));
    if (Status status = createDirectories(std::string(gameDir)); !status)
        return fail(std::move(status.error()));
    const std::string path = joinPath({gameDir, kInstallLockName});
    // Sharing for reading and writing lets a second installer open the file too, so a conflict
    // shows up at the lock below, with its own message, and not as a failed open.
    ScopedHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(lastSystemError("open", path));
    // After a successful OPEN_ALWAYS, CreateFileW sets ERROR_ALREADY_EXISTS if the file was there
    // before. The code must be read before another system call replaces it.
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        noteFileChange();
    OVERLAPPED at{};  // offset 0
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &at)) {
        // The error is taken before the handle is closed, because closing may change the thread's
        // last error.
        const Error cause = lastSystemError("lock", path);
        file.reset();
        return fail(errorf("oyun klasörüne başka bir kurulum erişiyor: %w", cause));
    }
    return file;
}

Result<std::string> productStateDir(std::string_view gameDir, std::string_view productId) {
    if (productId.empty())
        return std::string(gameDir);
    // The id becomes a folder name, so it is checked before it is joined to a path.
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
    const FindHandle search(FindFirstFileW(toWide(joinPath({dir, "*"})).c_str(), &found));
    std::vector<std::string> names;
    if (!search) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return names;
        return fail(systemError(code, "open", dir));
    }
    // FindFirstFileW has already delivered the first entry, so the body runs before the next one
    // is asked for. Plain files are listed as well; the attributes are not looked at.
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(fromWide(name));
    } while (FindNextFileW(search.get(), &found));
    // The listing ends with ERROR_NO_MORE_FILES; any other failure of the next entry is an error
    // (and must not be taken as one more entry).
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES)
        return fail(systemError(code, "readdir", dir));
    std::sort(names.begin(), names.end());
    return names;
}

Result<InstallState> readInstallState(std::string_view stateDir, std::string* pathOut) {
    std::string ignored;
    std::string& path = pathOut ? *pathOut : ignored;
    // An unreadable or malformed record ends the search with an error. Falling back to the next
    // name could bring up an older record that no longer describes the files in the folder.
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
        // Entries are later joined to the game and backup folders and then overwritten or deleted,
        // so one bad path rejects the whole record.
        for (const auto* list : {&state->installed, &state->backups})
            for (const std::string& entry : *list)
                if (!validPayloadPath(entry))
                    return fail(errorf("geçersiz kurulum kaydı yolu: %s", entry));
        return state;
    }
    // The empty path tells the caller that no record exists, as opposed to a failure at a
    // particular file; readOwnRecord in the install plan relies on this.
    path.clear();
    return fail(
        systemError(ERROR_FILE_NOT_FOUND, "open", joinPath({stateDir, kInstallRecordName})));
}

Result<LockedGameFolder> lockGameFolder(const GameManifest& profile, std::string_view root) {
    LockedGameFolder folder;
    folder.gameDir = joinPath({root, profile.installSubdir});
    // This must precede openInstallLock, which creates the folder if needed.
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
    // The empty id stands for the base patch, which has no entry in the products folder. When the
    // base patch itself is asking, its own record is left out.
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
                // The added slash limits a clash to whole path elements: "data" clashes with
                // "data/a.pak" in either order, but not with "data2/a.pak".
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
        // A recorded backup means the game had its own file here. Deleting the patched one without
        // a copy to put back would leave the game incomplete, so this fails before the removal
        // below. An unrecorded backup that is absent just falls through to it.
        if (recorded)
            return fail(Error::patchFailure(
                "Özgün oyun yedeği bulunamadı. Mağaza uygulamasından oyun dosyalarını doğrulayın.",
                errorf("orijinal dosya yedeği bulunamadı: %s", path)));
    }
    return removeFile(gamePath);
}

}  // namespace dx
