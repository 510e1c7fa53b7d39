// What one install will do to a game folder, decided before anything in it changes (Windows).
//
// The install reads the profile, the game folder and the install record, verifies every content it
// will write and every copy of a game file it will keep, and writes all of it down as a plan: which
// backups to write, the record that lists everything the install may change, and which entries of
// an earlier install to take back. Carrying the plan out (patch_install.cpp) then only writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/install_ownership.h"
#include "installer/engine/install_state.h"
#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// How one game file is saved into the backup folder before the patch replaces it.
struct BackupStep {
    size_t file = 0;  // index into the profile's files
    // The game's bytes to write as the backup (a verified or chosen copy); when empty, the file
    // now at the target in the game folder is copied instead.
    std::string knownCopy;
    bool fromKnownCopy = false;
};

struct InstallPlan {
    std::string gameDir;
    std::string stateDir;
    std::string backupDir;
    bool createBackupDir = false;
    // The verified content of every profile file, in profile order.
    std::vector<std::string> contents;
    std::vector<BackupStep> backups;
    // The record written as the pending record before the first game file changes: it lists every
    // file the install places or placed before, and every backup.
    InstallState pendingRecord;
    // Entries of `pendingRecord.installed` that the profile no longer has, undone after the write
    // pass, in record order.
    std::vector<std::string> takeBack;
    // The record once `takeBack` is undone; equal to `pendingRecord` when `takeBack` is empty.
    InstallState finalRecord;
};

// The options of one install, as the service passes them.
struct InstallOptions {
    bool backupOriginals = true;
    bool writeRecord = true;
};

// Decides what installing `profile` into the locked `folder` (under `root`) does. Reads the game
// folder, the record and the payloads; changes nothing on disk. Sends the progress of the checks
// (0 and 1) and of each verified content (i + 2) out of `total`. Fails with the install's errors.
Result<InstallPlan> planInstall(const GameManifest& profile, std::string_view root,
                                const LockedGameFolder& folder, const InstallOptions& options,
                                int total, const ProgressCallback& progress);

}  // namespace dx
