#include "installer/engine/patch_removal.h"

#include "installer/engine/game_specific_rules.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/original_backup.h"
#include "installer/engine/patch_install.h"
#include "installer/platform/blanks.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

// An earlier patch generation kept the game's own copy of a file it replaced under another name in
// the game folder (the profile file's legacyCopy) instead of in the backup folder. Without that
// copy in the backup folder the removal would delete the file and then the copy, and the game
// would lose its file. So the copy is saved into the backup folder first (and listed, so that a
// finished removal deletes it again); a removal run again after a stop then finds it there.
Status saveLegacyCopies(const GameManifest& profile, std::string_view gameDir,
                        std::string_view backupDir, InstallState& record) {
    if (!profile.productId.empty())
        return {};
    for (const PatchFile& file : profile.files) {
        if (!file.originalBackup || file.originalBackup->legacyCopy.empty())
            continue;
        const std::string& legacyCopy = file.originalBackup->legacyCopy;
        if (!containsInstallTarget(record.installed, file.target) ||
            !containsInstallTarget(record.installed, legacyCopy) || !isLocalPath(legacyCopy))
            continue;
        const std::string backupPath = joinPath({backupDir, file.target});
        Result<FileStatus> backup = statPath(backupPath, FollowLinks::yes);
        if (!backup) {
            if (!isNotExist(backup.error()))
                return fail(std::move(backup.error()));
            if (Status status = rejectLinkedTarget(gameDir, legacyCopy); !status)
                return status;
            Result<std::string> copy =
                readWholeFile(joinPath({gameDir, legacyCopy}), kMaxGameFileBytes);
            if (!copy || copy->empty())
                continue;
            MemorySource bytes(*copy);
            if (Status status = writeFileAtomic(backupPath, bytes); !status)
                return fail(errorf("yedekleme başarısız (%s): %w", file.target, status.error()));
        }
        // Listed also when an earlier run of this removal saved it, so that it goes at the end.
        if (!containsInstallTarget(record.backups, file.target))
            record.backups.push_back(file.target);
    }
    return {};
}

}  // namespace

Status removeGTA6VuzazadMod(const GameManifest& profile) {
    if (profile.id != "gta6-win64")
        return {};
    const std::string localAppData(trimBlanks(environmentVariable("LOCALAPPDATA")));
    if (localAppData.empty())
        return {};
    Status removed = rejectLinkedTarget(localAppData, kVuzazadModPath);
    if (removed)
        removed = removeFile(joinPath({localAppData, kVuzazadModPath}));
    if (!removed)
        return fail(errorf("Dedadada mod kaldırılamadı: %w", removed.error()));
    return {};
}

Status uninstallPatch(const GameManifest& profile, std::string_view root,
                      const ProgressCallback& progress) {
    if (trimBlanks(root).empty() ||
        (!profile.installSubdir.empty() && !isLocalPath(profile.installSubdir)))
        return fail(Error("geçersiz oyun klasörü"));
    Result<LockedGameFolder> folder = lockGameFolder(profile, root);
    if (!folder)
        return fail(std::move(folder.error()));
    const std::string& gameDir = folder->gameDir;
    const std::string& stateDir = folder->stateDir;
    Result<std::string> backupDirResult = chooseBackupDir(stateDir, LegacyBackupDir::anyEntry);
    if (!backupDirResult)
        return fail(std::move(backupDirResult.error()));
    const std::string backupDir = std::move(*backupDirResult);
    Result<InstallState> found = readInstallState(stateDir, nullptr);
    if (!found)
        return fail(errorf("kurulum kaydı okunamadı: %w", found.error()));
    InstallState& record = *found;

    if (Status status = checkInstallOwnership(gameDir, profile.productId, record.installed);
        !status)
        return status;
    if (Status status = rejectLinkedTarget(stateDir, basePath(backupDir)); !status)
        return status;
    for (const std::string& entry : record.installed)
        for (std::string_view base : {std::string_view(gameDir), std::string_view(backupDir)})
            if (Status status = rejectLinkedTarget(base, entry); !status)
                return status;
    if (!recordBelongsToProfile(profile.id, record.gameId))
        return fail(Error("kurulum kaydı farklı bir oyuna ait"));

    // A backup that cannot be the game's own copy would leave the game without its library.
    if (Status status = checkOriginalBackups(profile, backupDir, record.installed); !status)
        return status;

    const int total = static_cast<int>(record.installed.size()) + 1;
    logEvent("removal_start",
             format("game=%s folder=%q record_version=%s installed=%d backups=%d backup_folder=%q",
                    {profile.id, gameDir, record.version, record.installed.size(),
                     record.backups.size(), backupDir}));
    reportProgress(progress, 0, total, "Kurulum kaydı kontrol edildi");
    for (const std::string& entry : record.installed)
        if (!isLocalPath(entry))
            return fail(errorf("geçersiz kurulum kaydı yolu: %s", entry));
    // Temporary files of a write that was cut off would keep the backup folder from going.
    if (Status status = removeInterruptedWrites(stateDir, gameDir, backupDir, record.installed);
        !status)
        return status;

    if (Status status = saveLegacyCopies(profile, gameDir, backupDir, record); !status)
        return status;

    sortGameCopiesLast(profile.files, record.installed);
    for (size_t k = 0; k < record.installed.size(); ++k) {
        if (Status status = restoreInstalledFile(gameDir, backupDir, record.installed[k],
                                                 record.backups, profile.productId.empty());
            !status)
            return status;
        logEvent(
            "removal_file",
            format("file=%q restored_from_backup=%s",
                   {record.installed[k],
                    containsInstallTarget(record.backups, record.installed[k]) ? "yes" : "no"}));
        reportProgress(progress, static_cast<int>(k) + 1, total,
                       "Yama kaldırılıyor ve özgün oyun dosyaları geri yükleniyor…");
    }
    for (std::string_view name : {kInstallRecordName, kLegacyRecordName, kPendingRecordName})
        if (Status status = removeFile(joinPath({stateDir, name})); !status)
            return status;
    for (const std::string& backup : record.backups)
        if (isLocalPath(backup))
            (void)removeFile(joinPath({backupDir, backup}));
    (void)removeEmptyDirectory(backupDir);
    if (const auto afterRemoval = gameSpecificRules(profile.id).afterRemoval)
        if (Status status = afterRemoval(profile); !status)
            return status;
    reportProgress(progress, total, total, "Yama dosyaları ve kurulum kaydı kaldırıldı");
    logEvent("removal_done", format("folder=%q", {gameDir}));
    return {};
}

}  // namespace dx
