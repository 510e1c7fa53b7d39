// What the installer keeps in the game folder to undo its work: the install lock, state folders of
// products, reading the install record, ownership between products and undoing one installed file
// (Windows). The file-safety operations they are built from are in installer/platform/safe_files.h.
//
// Layout: the game folder holds `.dx-install.lock` (shared by all products) and `.dx-products\<id>`
// (state folders of add-on products); a state folder (the game folder for the base patch) holds
// the record `.dx-install.json`, the pending record `.dx-install.pending.json`, the earlier
// generation's `.ziz-install.json` and the backup folder `.dx-backup` (or `.ziz-backup`).
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/engine/install_state.h"
#include "installer/platform/errors.h"
#include "installer/platform/files.h"
#include "installer/platform/safe_files.h"
#include "installer/profile/manifest.h"

namespace dx {

// Deletes the temporary files of atomic writes ("`.dx-write-`<digits>") that a process ending in
// the middle of one left behind, in the folders an install or removal writes: the state folder,
// the backup folder, and the folders of `paths` (relative) below the game and backup folders.
// Call it only while holding the install lock, which every writer holds. Missing folders are fine.
Status removeInterruptedWrites(std::string_view stateDir, std::string_view gameDir,
                               std::string_view backupDir, const std::vector<std::string>& paths);

// Which backup folder a state folder uses: `.dx-backup`; but when that does not exist and the
// earlier generation's `.ziz-backup` does (as a folder, or as any entry with `anyEntry`), that one.
enum class LegacyBackupDir { mustBeFolder, anyEntry };
Result<std::string> chooseBackupDir(std::string_view stateDir, LegacyBackupDir legacy);

// True when an install record with `recordGameId` may be taken over by the profile `profileId`:
// the record names no game, the same one, or the same game under an earlier identifier.
bool recordBelongsToProfile(std::string_view profileId, std::string_view recordGameId);

// Opens `.dx-install.lock` in the game folder (creating the folder and the file as needed) and
// takes an exclusive lock on its first byte, failing at once when another process holds it:
// "oyun klasörüne başka bir kurulum erişiyor: %w". The lock lasts until the handle is closed.
Result<ScopedHandle> openInstallLock(std::string_view gameDir);

// The state folder of a product: the game folder for the base patch (empty id), otherwise
// `.dx-products\<id>` in it. A malformed id fails with "geçersiz ürün kimliği"; a link on the way
// fails as rejectLinkedTarget says.
Result<std::string> productStateDir(std::string_view gameDir, std::string_view productId);

// The entry names of `.dx-products` in the game folder, in name order; empty when it is missing.
Result<std::vector<std::string>> productDirectories(std::string_view gameDir);

// The record of a state folder. Looks at the pending record, the record and the earlier
// generation's record, in this order; the first that exists decides. `path` (when not null) gets
// the path of the file met, also on failure; it is empty when none exists, and the error is then
// the platform's not-exist error (isNotExist holds).
Result<InstallState> readInstallState(std::string_view stateDir, std::string* path);

// The folders one install or removal works in, with the install lock held while it lives.
struct LockedGameFolder {
    std::string gameDir;   // `root` joined with the profile's installSubdir
    std::string stateDir;  // productStateDir of the game folder
    ScopedHandle lock;
};

// Refuses a link at the profile's installSubdir below `root`, takes the install lock of the game
// folder and finds the product's state folder.
Result<LockedGameFolder> lockGameFolder(const GameManifest& profile, std::string_view root);

// Fails with "başka bir yama veya dublaj bu dosyayı kullanıyor: %s" when one of `paths` is, lies
// inside, or holds an entry of another product's `installed` list (path keys compared).
Status checkInstallOwnership(std::string_view gameDir, std::string_view ownProductId,
                             const std::vector<std::string>& paths);

// Undoes one `installed` entry: puts back the game's copy from the backup folder when the entry is
// recorded in `backups` (or `restoreUnrecorded` is set and a backup exists), otherwise deletes the
// file. A recorded backup that is missing is a patchFailure for the user.
Status restoreInstalledFile(std::string_view gameDir, std::string_view backupDir,
                            std::string_view path, const std::vector<std::string>& backups,
                            bool restoreUnrecorded);

}  // namespace dx
