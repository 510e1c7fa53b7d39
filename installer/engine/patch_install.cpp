/*
 * Installs the patch into a game folder: it locks the folder, has a plan made, then carries the
 * plan out in a fixed order. Backups come first, then the pending record, the patch files, the
 * game's own step, the undoing of stale entries and the final record, after which the pending one
 * is removed. The reading functions find the bytes for this, either by an exact size and digest
 * or, when a rule gives neither, by ruling out what the patch placed. An error ends the run at
 * once and nothing here rolls back, so the order of the steps matters.
 */
#include "installer/engine/patch_install.h"

#include <windows.h>

#include <cstdio>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/engine/game_specific_rules.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/install_plan.h"
#include "installer/engine/original_backup.h"
#include "installer/engine/status_check.h"
#include "installer/platform/blanks.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/paths.h"
#include "installer/profile_rules.h"

namespace dx {
namespace {

Result<std::string> readGameFile(std::string_view path) {
    return readWholeFile(path, kMaxGameFileBytes);
}

Status writeBytes(std::string_view path, std::string_view bytes) {
    MemorySource source(bytes);
    return writeFileAtomic(path, source);
}

}  // namespace

// The zone offset comes from the difference between the local and the UTC form of the same
// instant. At UTC+3 that is 108,000,000,000 ticks, or 180 minutes, and the text ends in "+03:00".
std::string localTimeRfc3339() {
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    FileTimeToLocalFileTime(&utc, &local);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    };
    // A FILETIME counts units of 100 nanoseconds, so one minute is 600,000,000 of them.
    constexpr int64_t kTicksPerMinute = 600'000'000;
    const int64_t offsetTicks = ticks(local) - ticks(utc);
    // Rounds to the nearest minute. Integer division cuts toward zero, so the half minute is added
    // with the sign of the offset.
    const int64_t offsetMinutes =
        (offsetTicks + (offsetTicks >= 0 ? kTicksPerMinute / 2 : -kTicksPerMinute / 2)) /
        kTicksPerMinute;
    SYSTEMTIME time{};
    FileTimeToSystemTime(&local, &time);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond);
    std::string result = text;
    if (offsetMinutes == 0)
        return result + "Z";
    // The sign is printed separately, so the parts must be positive: -210 becomes 3 and 30,
    // printed as "-03:30".
    const int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return result + text;
}

bool matchesPatchFile(std::string_view content, uint64_t bytes, std::string_view sha256Text) {
    // The size is compared first, so a file of another length is turned down without being hashed.
    if (content.size() != bytes)
        return false;
    const std::optional<Sha256Digest> digest = sha256(content);
    // A hash that could not be computed counts as no match.
    return digest && sha256HexEqual(sha256Hex(*digest), sha256Text);
}

Result<std::string> readVerifiedOriginal(std::string_view gameDir, std::string_view backupDir,
                                         std::string_view path, std::string_view extraName,
                                         uint64_t bytes, std::string_view sha256Text) {
    // Both paths are joined to the folders below, so they are checked before anything is read.
    if (!isLocalPath(path) || (!extraName.empty() && !isLocalPath(extraName)))
        return fail(errorf("geçersiz özgün oyun dosyası yolu: %s", path));
    // The backup comes first because after an install the target in the game folder normally holds
    // the patch's bytes. Each candidate must pass the same size and digest, so the order decides
    // where the bytes are read, not which bytes are accepted.
    std::vector<std::string> candidates = {joinPath({backupDir, path}), joinPath({gameDir, path})};
    if (!extraName.empty())
        candidates.push_back(joinPath({gameDir, extraName}));
    for (const std::string& candidate : candidates) {
        Result<std::string> content = readGameFile(candidate);
        // An unreadable candidate is passed over just like one that does not match; the error
        // comes only when none is left.
        if (content && matchesPatchFile(*content, bytes, sha256Text))
            return std::move(*content);
    }
    return fail(Error::patchFailure(
        "Özgün oyun dosyaları doğrulanamadı. Mağaza uygulamasından oyun dosyalarını doğrulayın.",
        errorf("özgün oyun dosyası doğrulanamadı (%s)", path)));
}

Result<std::string> readPatchSource(const GameManifest& profile, std::string_view gameDir,
                                    std::string_view backupDir, const PatchFile& file) {
    if (!isLocalPath(file.target))
        return fail(errorf("geçersiz paket dosyası: %s", file.target));
    // A game copy takes its bytes from the player's own files and may not name a payload as well.
    // Its target is passed as the extra name, so a copy placed earlier can still serve when
    // neither the backup nor the source file matches.
    if (!file.gameSource.empty()) {
        if (!file.payload.empty() || !isLocalPath(file.gameSource))
            return fail(errorf("geçersiz oyun dosyası yolu: %s", file.gameSource));
        return readVerifiedOriginal(gameDir, backupDir, file.gameSource, file.target, file.bytes,
                                    file.sha256);
    }
    if (!isLocalPath(file.payload))
        return fail(errorf("geçersiz paket dosyası yolu: %s", file.payload));
    if (profile.payloads) {
        Result<std::span<const uint8_t>> bytes = profile.payloads->read(file.payload);
        // A payload that cannot be read and one with the wrong size or digest end in the same
        // error below.
        if (bytes) {
            std::string content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
            if (matchesPatchFile(content, file.bytes, file.sha256))
                return content;
        }
    }
    return fail(Error::patchFailure("Yama paketi doğrulanamadı. Kurucuyu yeniden indirin.",
                                    errorf("kaynak paket dosyası bozuk: %s", file.payload)));
}

Result<std::string> readOriginalBackup(std::string_view gameDir, std::string_view backupDir,
                                       const InstallState& record, const PatchFile& file,
                                       std::span<const std::string_view> patchContents) {
    // The caller must have checked that the file has a backup rule; it is dereferenced here
    // without a test.
    const OriginalBackup& rule = *file.originalBackup;
    // A rule that gives a size or a digest names the exact file wanted, so the record and the
    // patch's contents are not needed to judge the candidates.
    if (!rule.sha256.empty() || rule.bytes != 0)
        return readVerifiedOriginal(gameDir, backupDir, file.target, rule.legacyCopy, rule.bytes,
                                    rule.sha256);
    if (!isLocalPath(file.target) || (!rule.legacyCopy.empty() && !isLocalPath(rule.legacyCopy)))
        return fail(errorf("geçersiz özgün oyun dosyası yolu: %s", file.target));

    // An installed target holds what the patch placed, not the game's copy, unless its bytes
    // are no longer what the record says was placed there: the store repaired the game's file
    // (as the damaged-backup message asks the player to) and it is the game's own again. Without
    // a recorded digest an installed target is passed over, since an older patch build's file
    // could be there. A legacy copy counts only when the earlier generation recorded placing it.
    struct Candidate {
        std::string path;
        std::string_view placedSha256;  // set when the candidate must differ from this digest
    };
    std::vector<Candidate> candidates = {{joinPath({backupDir, file.target}), {}}};
    if (!containsInstallTarget(record.installed, file.target)) {
        candidates.push_back({joinPath({gameDir, file.target}), {}});
    } else if (auto placed = record.hashes.find(lowerUtf8(file.target));
               placed != record.hashes.end() && !placed->second.empty()) {
        candidates.push_back({joinPath({gameDir, file.target}), placed->second});
    }
    if (!rule.legacyCopy.empty() && containsInstallTarget(record.installed, rule.legacyCopy))
        candidates.push_back({joinPath({gameDir, rule.legacyCopy}), {}});
    for (const Candidate& candidate : candidates) {
        Result<std::string> content = readGameFile(candidate.path);
        if (!content) {
            // Only a missing file leads on to the next candidate. Any other read error stops the
            // search, so an existing backup that cannot be read is not quietly passed over for
            // another copy.
            if (isNotExist(content.error()))
                continue;
            return fail(
                errorf("yedeklenecek dosya okunamadı (%s): %w", file.target, content.error()));
        }
        // An empty file or one equal to a payload is skipped, which also lets a damaged backup
        // give way to a good copy in the game folder.
        if (!canBeGameOwnCopy(*content, patchContents))
            continue;
        if (!candidate.placedSha256.empty()) {
            const std::optional<Sha256Digest> digest = sha256(*content);
            // The same digest means the patch's file is still in place. If the record holds A and
            // the file hashes to A, it is skipped; if it hashes to B, it is returned as the game's
            // copy. A failed hash is skipped too.
            if (!digest || sha256HexEqual(sha256Hex(*digest), candidate.placedSha256))
                continue;
        }
        return std::move(*content);
    }
    return fail(Error::patchFailure(
        "Yedeklenecek özgün oyun dosyaları bulunamadı. Mağaza uygulamasından oyun dosyalarını "
        "onarın.",
        errorf("yedeklenecek özgün dosya bulunamadı (%s)", file.target)));
}

// Supplies the digests from the profile rules and leaves every check to the overload below.
bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record) {
    return keepMW2CampaignSettings(
        profile, gameDir, backupDir, entry, record,
        {profile_rules::kMw2CampaignPatchedSha256, profile_rules::kMw2CampaignOriginalSha256});
}

// Answers true only when every condition holds, so a file that cannot be hashed means false. The
// checks on the profile and the record come first and spare the hashing of two files when they
// fail.
bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record, const CampaignSettingsDigests& digests) {
    constexpr std::string_view kCampaignFile = "sp22/code_reloadable.ff";
    if (profile.id != "steam-3595230" || !profile.productId.empty() ||
        profile.compatibleVersion != "1.0.13.0")
        return false;
    // The key form is compared, so "SP22\Code_Reloadable.ff" matches as well.
    if (installTargetKey(entry) != kCampaignFile)
        return false;
    const auto recorded = record.hashes.find(std::string(kCampaignFile));
    if (recorded == record.hashes.end() || !sha256HexEqual(recorded->second, digests.patched))
        return false;
    if (!containsInstallTarget(record.backups, kCampaignFile))
        return false;
    // The record tells what was placed and this hash tells what is there now. Both must be the
    // patched digest, so a file changed since the install gives false.
    Result<std::string> placed = HashSha256(joinPath({gameDir, entry}));
    if (!placed || *placed != digests.patched)
        return false;
    Result<std::string> original = HashSha256(joinPath({backupDir, entry}));
    return original && *original == digests.original;
}

// Does nothing and succeeds for other games, when the folder variable is blank, or when no profile
// file has the wanted name. Only the first file with that name is copied.
Status syncGTA6VuzazadMod(const GameManifest& profile, const std::vector<std::string>& contents) {
    if (profile.id != "gta6-win64")
        return {};
    const std::string localAppData(trimBlanks(environmentVariable("LOCALAPPDATA")));
    if (localAppData.empty())
        return {};
    // `contents` runs parallel to the profile's files, so the index found by name also picks the
    // bytes; the loop ends with the shorter of the two.
    for (size_t i = 0; i < profile.files.size() && i < contents.size(); ++i) {
        const PatchFile& file = profile.files[i];
        if (!equalFold(file.target, "winmm.dll"))
            continue;
        // Checked before the write, because a write through a link could land in another place.
        if (Status status = rejectLinkedTarget(localAppData, kVuzazadModPath); !status)
            return status;
        const std::string path = joinPath({localAppData, kVuzazadModPath});
        if (Status status = writeBytes(path, contents[i]); !status)
            return fail(errorf("Dedadada mod kopyalanamadı: %w", status.error()));
        Result<std::string> written = HashSha256(path);
        if (!written || !sha256HexEqual(*written, file.sha256))
            return fail(Error("Dedadada mod doğrulaması başarısız"));
        return {};
    }
    return {};
}

namespace {

// Saves the game's own copy of every file the plan replaces into the backup folder.
Status writeBackups(const GameManifest& profile, const InstallPlan& plan, int total,
                    const ProgressCallback& progress) {
    if (plan.createBackupDir)
        if (Status status = createDirectories(plan.backupDir); !status)
            return status;
    const int fileCount = static_cast<int>(profile.files.size());
    for (const BackupStep& step : plan.backups) {
        const std::string& target = profile.files[step.file].target;
        const std::string backupPath = joinPath({plan.backupDir, target});
        // Every backup reports the same step number, so the progress does not move with the number
        // of backups.
        reportProgress(progress, fileCount + 1, total, "Özgün oyun dosyaları yedekleniyor…");
        // Bytes the plan already holds are written as they are. Otherwise the file at the target
        // is copied, which works only while the patch has not yet replaced it.
        Status status = step.fromKnownCopy ? writeBytes(backupPath, step.knownCopy)
                                           : copyFile(joinPath({plan.gameDir, target}), backupPath);
        if (!status)
            return fail(errorf("yedekleme başarısız (%s): %w", target, status.error()));
        // This hash is for the log alone: when it fails, "?" is logged and the install goes on.
        Result<std::string> saved = HashSha256(backupPath);
        logEvent("install_backup",
                 format("file=%q backup=%q sha256=%s", {target, backupPath, saved ? *saved : "?"}));
    }
    return {};
}

// Used twice in a run: with the full list before the patch files, and with the final record once
// stale entries are undone, which then replaces the first.
Status writePendingRecord(const InstallPlan& plan, const InstallState& record) {
    if (Status status =
            writeBytes(joinPath({plan.stateDir, kPendingRecordName}), encodeInstallState(record));
        !status)
        return fail(errorf("kurulum kaydı yazılamadı: %w", status.error()));
    return {};
}

// Writes every profile file and reads it back, also when it already holds its content.
Status writePatchFiles(const GameManifest& profile, const InstallPlan& plan, int total,
                       const ProgressCallback& progress) {
    const int fileCount = static_cast<int>(profile.files.size());
    for (int i = 0; i < fileCount; ++i) {
        const PatchFile& file = profile.files[i];
        const std::string gamePath = joinPath({plan.gameDir, file.target});
        if (Status status = createDirectories(parentPath(gamePath)); !status)
            return fail(errorf("yazma hatası (%s): %w", file.target, status.error()));
        // `plan.contents` must hold one entry for each profile file in the same order, as it is
        // indexed without a bounds check.
        if (Status status = writeBytes(gamePath, plan.contents[i]); !status)
            return fail(errorf("yazma hatası (%s): %w", file.target, status.error()));
        reportProgress(progress, fileCount + 2 + 2 * i, total, "Yama kuruluyor…");
        // The file is hashed from disk, so a write that reported success but left other bytes
        // stops the install here, with the pending record still in place.
        Result<std::string> written = HashSha256(gamePath);
        if (!written || !sha256HexEqual(*written, file.sha256))
            return fail(errorf("doğrulama başarısız (%s)", file.target));
        logEvent("install_file", format("file=%q bytes=%d sha256=%s verified",
                                        {file.target, plan.contents[i].size(), *written}));
        reportProgress(progress, fileCount + 3 + 2 * i, total, "Kurulum doğrulanıyor…");
    }
    return {};
}

// Undoes the entries of an earlier install that the profile no longer has; the pending record
// then stops listing them, and their backups go.
Status takeBackStaleEntries(const GameManifest& profile, const InstallPlan& plan, int total,
                            const ProgressCallback& progress) {
    if (plan.takeBack.empty())
        return {};
    const int fileCount = static_cast<int>(profile.files.size());
    for (const std::string& entry : plan.takeBack) {
        // The backups are looked up in the pending record, since the final record is the one
        // without these entries.
        if (Status status =
                restoreInstalledFile(plan.gameDir, plan.backupDir, entry,
                                     plan.pendingRecord.backups, profile.productId.empty());
            !status)
            return status;
        reportProgress(progress, 3 * fileCount + 1, total, "Önceki kurulum temizleniyor…");
    }
    // The shorter record is written before the backups are deleted. The other way round, a stop in
    // between would leave a record listing entries whose backups are gone.
    if (Status status = writePendingRecord(plan, plan.finalRecord); !status)
        return status;
    for (const std::string& entry : plan.takeBack)
        (void)removeFile(joinPath({plan.backupDir, installTargetKey(entry)}));
    return {};
}

// Carries out a plan: backups, pending record, patch files, the game's own rule, take-back, and
// the final record in place of the pending one.
Status carryOut(const GameManifest& profile, const InstallPlan& plan, int total,
                const ProgressCallback& progress) {
    std::vector<std::string> paths = plan.pendingRecord.installed;
    // Leftovers are cleared before this run starts writes of its own, over the same paths the
    // pending record will list.
    if (Status status = removeInterruptedWrites(plan.stateDir, plan.gameDir, plan.backupDir, paths);
        !status)
        return status;
    if (Status status = writeBackups(profile, plan, total, progress); !status)
        return status;
    // Must reach the disk before the first patch file, so that a run stopped halfway leaves a list
    // of every file it may have changed.
    if (Status status = writePendingRecord(plan, plan.pendingRecord); !status)
        return status;
    logEvent("install_pending_record", format("folder=%q", {plan.stateDir}));
    if (Status status = writePatchFiles(profile, plan, total, progress); !status)
        return status;
    // The rule is optional. It runs while the pending record is still there, so a failure in it
    // leaves that record behind.
    if (const auto afterInstall = gameSpecificRules(profile.id).afterInstall)
        if (Status status = afterInstall(profile, plan.contents); !status)
            return status;
    if (Status status = takeBackStaleEntries(profile, plan, total, progress); !status)
        return status;
    // The final record is written before the pending one is removed, so a stop between the two
    // steps leaves both on disk rather than neither.
    if (Status status = writeBytes(joinPath({plan.stateDir, kInstallRecordName}),
                                   encodeInstallState(plan.finalRecord));
        !status)
        return status;
    logEvent("install_record", format("folder=%q", {plan.stateDir}));
    return removeFile(joinPath({plan.stateDir, kPendingRecordName}));
}

}  // namespace

Status installPatch(const GameManifest& profile, std::string_view root, bool backupOriginals,
                    bool /*unused*/, bool writeRecord, const ProgressCallback& progress) {
    // For 4 files the total is 14: the checks are 0 and 1, contents 2 to 5, backups 5, writing and
    // verifying 6 to 13, take-back 13, and the end 14.
    const int total = 3 * static_cast<int>(profile.files.size()) + 2;
    if (!profile.installSubdir.empty() && !isLocalPath(profile.installSubdir))
        return fail(Error("geçersiz kurulum klasörü"));
    reportProgress(progress, 0, total, "Oyun sürümü kontrol ediliyor…");
    if (trimBlanks(root).empty())
        return fail(Error("oyun konumu veya oyun sürümü desteklenmiyor"));
    // `folder` stays in scope until the function returns, covering both the planning and the
    // writing.
    Result<LockedGameFolder> folder = lockGameFolder(profile, root);
    if (!folder)
        return fail(std::move(folder.error()));
    const InstallOptions options{.backupOriginals = backupOriginals, .writeRecord = writeRecord};
    logEvent("install_start", format("game=%s version=%s folder=%q backup=%s record=%s",
                                     {profile.id, profile.version, folder->gameDir,
                                      backupOriginals ? "yes" : "no", writeRecord ? "yes" : "no"}));
    // A plan that fails returns before any game file has been changed.
    Result<InstallPlan> plan = planInstall(profile, root, *folder, options, total, progress);
    if (!plan)
        return fail(std::move(plan.error()));
    logEvent("install_plan",
             format("backups=%d take_back=%d backup_folder=%q",
                    {plan->backups.size(), plan->takeBack.size(), plan->backupDir}));
    if (Status status = carryOut(profile, *plan, total, progress); !status)
        return status;
    reportProgress(progress, total, total, "Kurulum kaydı ve dosyalar hazır");
    logEvent("install_done", format("folder=%q", {folder->gameDir}));
    return {};
}

}  // namespace dx
