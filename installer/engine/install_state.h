// The install record and the path rules the install and the removal share. Platform-free: the
// record is JSON text and the rules look at path texts only. The operations that touch the game
// folder are in installer/engine/install_ownership.h.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/platform/json_decode.h"
#include "installer/profile/manifest.h"

namespace dx {

// File names inside a game folder or a product's state folder.
inline constexpr std::string_view kInstallLockName = ".dx-install.lock";
inline constexpr std::string_view kInstallRecordName = ".dx-install.json";
inline constexpr std::string_view kPendingRecordName = ".dx-install.pending.json";
inline constexpr std::string_view kLegacyRecordName = ".ziz-install.json";
inline constexpr std::string_view kBackupDirName = ".dx-backup";
inline constexpr std::string_view kLegacyBackupDirName = ".ziz-backup";
inline constexpr std::string_view kProductsDirName = ".dx-products";

// Progress of an install or a removal: steps completed of a total fixed for the operation, and what
// is happening now (Turkish). Called on the task that runs the operation; may be empty.
using ProgressCallback = std::function<void(int completed, int total, const std::string& message)>;

inline void reportProgress(const ProgressCallback& progress, int completed, int total,
                           std::string_view message) {
    if (progress)
        progress(completed, total, std::string(message));
}

// Lower-cased target -> digest; kept sorted so the record lists the keys in order.
struct TargetHashes : std::map<std::string, std::string> {
    using std::map<std::string, std::string>::map;
};

// The install record (`.dx-install.json`, or the pending `.dx-install.pending.json`).
struct InstallState {
    std::string pilotExecutableSha256;
    std::string gameId;
    std::string gameTitle;
    std::string installedAt;
    TargetHashes hashes;
    std::string version;
    std::string loaderCoreVersion;
    // Paths relative to the game folder: the files the product placed, in the order the removal
    // undoes them, and the game files whose own copy is in the backup folder.
    std::vector<std::string> installed;
    std::vector<std::string> backups;
    // Set when the record read had `[]` for the list: an empty list is then written back as `[]`
    // instead of null. Clear it when the list is changed.
    bool installedReadAsEmptyArray = false;
    bool backupsReadAsEmptyArray = false;
};

Status decodeJson(const Json& value, TargetHashes& out, std::string_view path);

// Decodes a record: keys in any letter case, unknown keys ignored, null and [] both an empty list.
// Paths are not checked here (readInstallState does that).
Result<InstallState> decodeInstallState(std::string_view bytes);

// The record as written to disk: two-space indentation, keys in the record's order, empty optional
// values left out, `version`, `installed` and `backups` always present (an empty list as null),
// `hashes` keys sorted, no newline at the end.
std::string encodeInstallState(const InstallState& state);

// True for a relative path the install record may name: a local relative path with no ":", and no
// component (split at "/" and "\") that, lower-cased, ends in a space or a dot or begins with
// ".dx-" or ".ziz-". Empty components pass.
bool validPayloadPath(std::string_view path);

// True for a product id: at most 64 characters, groups of lower-case ASCII letters and digits
// joined by single hyphens.
bool validProductId(std::string_view id);

// The form in which two relative paths compare equal: cleaned, "/" separators, lower-cased.
std::string installTargetKey(std::string_view path);

// True when some entry of `list` has the same key as `path`.
bool containsInstallTarget(const std::vector<std::string>& list, std::string_view path);

// Moves entries naming a game copy (the lower-cased target of a profile file with a `gameSource`)
// behind every other entry; a stable sort, so the order is otherwise kept.
void sortGameCopiesLast(const std::vector<PatchFile>& files, std::vector<std::string>& list);

}  // namespace dx
