/*
 * Decides what an install will do before the write pass starts. The build check comes first, then
 * the backup folder and the existing record are found, the paths in play are checked, and the
 * contents are read. Game copies gathered on the way are shared through a map keyed by lower-cased
 * path, from which the backups are planned. The result carries two records: a pending one that
 * still lists entries of an earlier install, and a final one without those to be taken back. An
 * error at any step ends planning with no plan returned.
 */
#include "installer/engine/install_plan.h"

#include <algorithm>
#include <map>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/discovery/game_executables.h"
#include "installer/engine/game_specific_rules.h"
#include "installer/engine/original_backup.h"
#include "installer/engine/patch_install.h"
#include "installer/engine/status_check.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

constexpr std::string_view kUnsupported = "oyun konumu veya oyun sürümü desteklenmiyor";

// Lower-cased relative path -> the game's own bytes of that file, verified or chosen.
using KnownCopies = std::map<std::string, std::string>;

// Accepts the game build and returns the executable digest the record keeps (empty when the
// profile asks for none).
Result<std::string> checkGameBuild(const GameManifest& profile, std::string_view root,
                                   std::string_view gameDir, const InstallOptions& options) {
    // An add-on product must name the executables it supports; without that list it is refused
    // before the game is looked at.
    if (!profile.productId.empty() && profile.supportedExeSha256.empty())
        return fail(Error("ürün için doğrulanmış oyun EXE özeti gerekli"));
    // The executable is read once: the digest the record keeps is the one its check computed,
    // unless the check accepted the build without hashing it.
    const ExecutableVerdict verdict = checkGameExecutable(profile, root);
    if (!verdict.supported)
        return fail(Error(std::string(kUnsupported)));
    std::string pilotDigest;
    if (!profile.pilotExecutableSha256.empty()) {
        const std::string executable = resolveManifestExecutable(profile, gameDir);
        // The digest is reused if the build check already hashed this same file; otherwise it is
        // computed now.
        const auto known = verdict.digests.find(executable);
        Result<std::string> digest = known != verdict.digests.end()
                                         ? Result<std::string>(known->second)
                                         : HashSha256(executable);
        if (!digest)
            return fail(errorf("pilot için oyun dosyası doğrulanamadı: %w", digest.error()));
        pilotDigest = std::move(*digest);
    }
    if (!options.writeRecord)
        return fail(Error("güvenli kaldırma için kurulum kaydı gereklidir"));
    return pilotDigest;
}

// The record found in the state folder (empty when there is none), if it belongs to the profile.
Result<InstallState> readOwnRecord(const GameManifest& profile, std::string_view stateDir) {
    std::string recordPath;
    Result<InstallState> found = readInstallState(stateDir, &recordPath);
    // A not-exist error alone is not enough to mean "no record". The path must be empty too, since
    // a set path says that the failure came up at a particular record file.
    if (!found && !(recordPath.empty() && isNotExist(found.error())))
        return fail(std::move(found.error()));
    // The blank record names no game, so it passes the ownership test below and a first install
    // goes on.
    InstallState record = found ? std::move(*found) : InstallState{};
    if (!recordBelongsToProfile(profile.id, record.gameId))
        return fail(Error("kurulum kaydı farklı bir oyuna ait"));
    return record;
}

// Every path the install may touch (the record's entries and the profile's targets) is a valid
// target, owned by no other product and reached through no link.
Status checkPathsInPlay(const GameManifest& profile, const InstallPlan& plan,
                        const InstallState& record) {
    // Recorded entries are checked along with the new targets because those the profile dropped
    // may be restored or deleted later.
    std::vector<std::string> paths = record.installed;
    for (const PatchFile& file : profile.files) {
        if (!validPayloadPath(file.target))
            return fail(errorf("geçersiz paket hedefi: %s", file.target));
        // Target keys are compared, not the raw texts, so another spelling of the same path is
        // meant to be caught as well.
        if (!profile.productId.empty() &&
            installTargetKey(file.target) == installTargetKey(profile.executable))
            return fail(Error("ürün paketi oyun çalıştırılabilir dosyasını değiştiremez"));
        paths.push_back(file.target);
    }
    if (Status status = checkInstallOwnership(plan.gameDir, profile.productId, paths); !status)
        return status;
    // The backup folder itself must not be a link; the loop below only checks the way from it down
    // to each file.
    if (Status status = rejectLinkedTarget(plan.stateDir, basePath(plan.backupDir)); !status)
        return status;
    for (const std::string& path : paths)
        for (const std::string* base : {&plan.gameDir, &plan.backupDir})
            if (Status status = rejectLinkedTarget(*base, path); !status)
                return status;
    // For an add-on product a lost backup stops the install here, before files change, and not
    // first at a later removal.
    if (!profile.productId.empty())
        for (const std::string& backup : record.backups)
            if (!existsAsFile(joinPath({plan.backupDir, backup})))
                return fail(errorf("orijinal dosya yedeği eksik: %s", backup));
    return {};
}

// Reads and verifies every content before anything is written; game copies become known copies.
Status readContents(const GameManifest& profile, const InstallOptions& options, int total,
                    const ProgressCallback& progress, InstallPlan& plan, KnownCopies& known) {
    // Contents are appended in profile order, so plan.contents[i] belongs to profile.files[i].
    // Later steps index both with the same number.
    for (size_t i = 0; i < profile.files.size(); ++i) {
        const PatchFile& file = profile.files[i];
        Result<std::string> content = readPatchSource(profile, plan.gameDir, plan.backupDir, file);
        if (!content)
            return fail(std::move(content.error()));
        if (!file.gameSource.empty()) {
            // Such a file is built from the game's own data, so the install insists on backups
            // being enabled.
            if (!options.backupOriginals)
                return fail(
                    errorf("özgün oyun dosyası için yedekleme gereklidir: %s", file.gameSource));
            known[lowerUtf8(file.gameSource)] = *content;
        }
        plan.contents.push_back(std::move(*content));
        // Step 1 was the build check, so the first file reports 2; with three files the steps are
        // 2, 3 and 4.
        reportProgress(progress, static_cast<int>(i) + 2, total, "Yama paketi doğrulanıyor…");
    }
    return {};
}

// The game's own copy of every target with a backup rule joins the known copies.
Status readOriginalBackups(const GameManifest& profile, const InstallOptions& options,
                           const InstallPlan& plan, const InstallState& record,
                           KnownCopies& known) {
    std::vector<std::string_view> patchContents = payloadContents(profile);
    for (size_t i = 0; i < profile.files.size(); ++i) {
        const PatchFile& file = profile.files[i];
        if (!file.originalBackup)
            continue;
        if (!options.backupOriginals || !file.gameSource.empty())
            return fail(errorf("yama için yedekleme gereklidir: %s", file.target));
        // The file's own content is added for this one call and taken off again, also when the
        // call failed. Each file is therefore checked against the shared payload contents and its
        // own, not those of its neighbours.
        patchContents.push_back(plan.contents[i]);
        Result<std::string> original =
            readOriginalBackup(plan.gameDir, plan.backupDir, record, file, patchContents);
        patchContents.pop_back();
        if (!original)
            return fail(std::move(original.error()));
        known[lowerUtf8(file.target)] = std::move(*original);
    }
    return {};
}

// Whether the game file at `file`'s target must be copied into the backup folder before the
// patch replaces it: it exists, the record does not list it as placed, and it is not already the
// game copy the patch would write.
Result<bool> gameFileNeedsBackup(const PatchFile& file, std::string_view content,
                                 const InstallOptions& options, const InstallPlan& plan) {
    const std::string gamePath = joinPath({plan.gameDir, file.target});
    Result<FileStatus> existing = statPath(gamePath, FollowLinks::yes);
    if (!existing) {
        if (isNotExist(existing.error()))
            return false;
        return fail(std::move(existing.error()));
    }
    // Without backups the player's file would be lost when the patch overwrites it, so the install
    // stops instead.
    if (!options.backupOriginals)
        return fail(
            errorf("mevcut dosyayı korumak için yedeklemeyi etkinleştirin: %s", file.target));
    if (file.gameSource.empty())
        return true;
    Result<std::string> present = readWholeFile(gamePath, kMaxGameFileBytes);
    // A file that cannot be read, or differs by a single byte, counts as needing a backup. Only a
    // proven exact match is left out.
    return !(present && *present == content);
}

void addBackup(InstallState& record, const std::string& target) {
    record.backups.push_back(target);
    // The list now has an entry, so the mark for an empty array no longer applies.
    record.backupsReadAsEmptyArray = false;
}

// The backups to write and the record's entries for every profile file.
Status planBackups(const GameManifest& profile, const InstallOptions& options,
                   const KnownCopies& known, InstallPlan& plan, InstallState& record) {
    // A copy is needed because the loop appends to record.installed; wasInstalled must tell only
    // what an earlier install had placed.
    const std::vector<std::string> installedBefore = record.installed;
    for (size_t i = 0; i < profile.files.size(); ++i) {
        const PatchFile& file = profile.files[i];
        const bool wasInstalled = containsInstallTarget(installedBefore, file.target);
        if (auto copy = known.find(lowerUtf8(file.target)); copy != known.end()) {
            Result<std::string> saved =
                readWholeFile(joinPath({plan.backupDir, file.target}), kMaxGameFileBytes);
            // A saved copy with the right bytes is kept. A missing, unreadable or different one is
            // planned anew from the known copy, even if the target was installed before.
            if (!saved || *saved != copy->second)
                plan.backups.push_back(
                    {.file = i, .knownCopy = copy->second, .fromKnownCopy = true});
            // The record lists the backup even when nothing has to be written, for otherwise
            // restoreInstalledFile would not treat it as recorded.
            if (!containsInstallTarget(record.backups, file.target))
                addBackup(record, file.target);
        } else if (!wasInstalled) {
            // Only new targets get here. A target already listed as installed holds an earlier
            // patch's file, and saving that as the original would make a later removal bring back
            // the patch.
            Result<bool> needed = gameFileNeedsBackup(file, plan.contents[i], options, plan);
            if (!needed)
                return fail(std::move(needed.error()));
            if (*needed) {
                plan.backups.push_back({.file = i, .knownCopy = {}, .fromKnownCopy = false});
                addBackup(record, file.target);
            }
        }
        if (!wasInstalled) {
            record.installed.push_back(file.target);
            record.installedReadAsEmptyArray = false;
        }
        // The digest is replaced for known targets too, so after an update the record describes
        // the new content.
        record.hashes[lowerUtf8(file.target)] = file.sha256;
    }
    return {};
}

// Entries of an earlier install that the profile no longer lists (and no rule of the game keeps)
// are taken back after the write pass; the final record no longer lists them or their backups.
void planTakeBack(const GameManifest& profile, InstallPlan& plan) {
    std::vector<std::string> currentKeys;
    for (const PatchFile& file : profile.files)
        currentKeys.push_back(installTargetKey(file.target));
    // This may be null; then every entry missing from the profile is taken back.
    const auto keeps = gameSpecificRules(profile.id).keepsStaleEntry;
    InstallState& final = plan.finalRecord;
    final = plan.pendingRecord;
    std::vector<std::string> stayed;
    std::vector<std::string> removedKeys;
    for (const std::string& entry : plan.pendingRecord.installed) {
        const std::string key = installTargetKey(entry);
        // With a.dll and b.dll recorded and only a.dll in the profile, a.dll stays and b.dll goes
        // to takeBack, unless the game's rule keeps it. The pending record goes on listing both.
        if (std::find(currentKeys.begin(), currentKeys.end(), key) != currentKeys.end() ||
            (keeps && keeps(profile, plan.gameDir, plan.backupDir, entry, plan.pendingRecord))) {
            stayed.push_back(entry);
            continue;
        }
        plan.takeBack.push_back(entry);
        removedKeys.push_back(key);
    }
    // With nothing to take back, the final record remains an exact copy of the pending one.
    if (plan.takeBack.empty())
        return;
    final.installed = std::move(stayed);
    // Backups are matched by target key because their spelling may differ from that of the
    // installed entry.
    std::erase_if(final.backups, [&](std::string_view entry) {
        return std::find(removedKeys.begin(), removedKeys.end(), installTargetKey(entry)) !=
               removedKeys.end();
    });
    // If these lists are empty now, it is through the removal above and not because they were read
    // that way.
    final.installedReadAsEmptyArray = final.backupsReadAsEmptyArray = false;
}

}  // namespace

// The caller must hold the install lock, which the folder argument carries, until the plan has
// been carried out. Planned backups name their files by index, so the plan is valid only with the
// same, unchanged profile.
Result<InstallPlan> planInstall(const GameManifest& profile, std::string_view root,
                                const LockedGameFolder& folder, const InstallOptions& options,
                                int total, const ProgressCallback& progress) {
    InstallPlan plan;
    plan.gameDir = folder.gameDir;
    plan.stateDir = folder.stateDir;
    Result<std::string> pilotDigest = checkGameBuild(profile, root, plan.gameDir, options);
    if (!pilotDigest)
        return fail(std::move(pilotDigest.error()));
    reportProgress(progress, 1, total, "Oyun sürümü doğrulandı");

    Result<std::string> backupDir = chooseBackupDir(plan.stateDir, LegacyBackupDir::mustBeFolder);
    if (!backupDir)
        return fail(std::move(backupDir.error()));
    plan.backupDir = std::move(*backupDir);
    Result<InstallState> found = readOwnRecord(profile, plan.stateDir);
    if (!found)
        return fail(std::move(found.error()));
    InstallState& record = *found;
    if (Status status = checkPathsInPlay(profile, plan, record); !status)
        return fail(std::move(status.error()));

    // The next three steps depend on their order: readContents fills plan.contents,
    // readOriginalBackups reads it and adds to the known copies, and planBackups needs both
    // complete. A known copy arriving later would be missed, and the file on disk would be judged
    // instead.
    KnownCopies known;
    if (Status status = readContents(profile, options, total, progress, plan, known); !status)
        return fail(std::move(status.error()));
    record.gameId = profile.id;
    record.gameTitle = profile.title;
    record.installedAt = localTimeRfc3339();
    for (const std::string& entry : record.installed)
        if (!isLocalPath(entry))
            return fail(errorf("geçersiz kurulum kaydı yolu: %s", entry));
    plan.createBackupDir = options.backupOriginals;
    if (Status status = readOriginalBackups(profile, options, plan, record, known); !status)
        return fail(std::move(status.error()));
    if (Status status = planBackups(profile, options, known, plan, record); !status)
        return fail(std::move(status.error()));
    // Sorting waits until planBackups has added the new targets; planTakeBack then keeps this
    // order in the final record.
    sortGameCopiesLast(profile.files, record.installed);
    record.pilotExecutableSha256 = std::move(*pilotDigest);
    record.version = profile.version;
    record.loaderCoreVersion = profile.loaderCoreVersion;
    // The record is moved from here, so its fields must all be set by now. planTakeBack comes
    // after because it reads the pending record from the plan.
    plan.pendingRecord = std::move(record);
    planTakeBack(profile, plan);
    return plan;
}

}  // namespace dx
