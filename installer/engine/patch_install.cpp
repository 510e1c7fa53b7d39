#include "installer/engine/patch_install.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/discovery/game_executables.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/status_check.h"
#include "installer/platform/blanks.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/profile_rules.h"

namespace dx {
namespace {

constexpr std::string_view kUnsupported = "oyun konumu veya oyun sürümü desteklenmiyor";

Result<std::string> readGameFile(std::string_view path) {
    return readWholeFile(path, kMaxGameFileBytes);
}

Status writeBytes(std::string_view path, std::string_view bytes) {
    MemorySource source(bytes);
    return writeFileAtomic(path, source);
}

}  // namespace

std::string localTimeRfc3339() {
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    FILETIME local{};
    FileTimeToLocalFileTime(&utc, &local);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    };
    constexpr int64_t kTicksPerMinute = 600'000'000;
    const int64_t offsetTicks = ticks(local) - ticks(utc);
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
    const int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+',
                  static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
    return result + text;
}

bool matchesPatchFile(std::string_view content, uint64_t bytes, std::string_view sha256Text) {
    if (content.size() != bytes)
        return false;
    const std::optional<Sha256Digest> digest = sha256(content);
    return digest && sha256HexEqual(sha256Hex(*digest), sha256Text);
}

Result<std::string> readVerifiedOriginal(std::string_view gameDir, std::string_view backupDir,
                                         std::string_view path, std::string_view extraName,
                                         uint64_t bytes, std::string_view sha256Text) {
    if (!isLocalPath(path) || (!extraName.empty() && !isLocalPath(extraName)))
        return fail(errorf("geçersiz özgün oyun dosyası yolu: %s", path));
    std::vector<std::string> candidates = {joinPath({backupDir, path}), joinPath({gameDir, path})};
    if (!extraName.empty())
        candidates.push_back(joinPath({gameDir, extraName}));
    for (const std::string& candidate : candidates) {
        Result<std::string> content = readGameFile(candidate);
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
                                       const std::vector<std::string>& installed,
                                       const PatchFile& file, std::string_view patchContent) {
    const OriginalBackup& rule = *file.originalBackup;
    if (!rule.sha256.empty() || rule.bytes != 0)
        return readVerifiedOriginal(gameDir, backupDir, file.target, rule.legacyCopy, rule.bytes,
                                    rule.sha256);
    if (!isLocalPath(file.target) || (!rule.legacyCopy.empty() && !isLocalPath(rule.legacyCopy)))
        return fail(errorf("geçersiz özgün oyun dosyası yolu: %s", file.target));

    // An installed target holds patch content, not the game's; a legacy copy counts only when the
    // earlier generation recorded placing it.
    std::vector<std::string> candidates = {joinPath({backupDir, file.target})};
    if (!containsInstallTarget(installed, file.target))
        candidates.push_back(joinPath({gameDir, file.target}));
    if (!rule.legacyCopy.empty() && containsInstallTarget(installed, rule.legacyCopy))
        candidates.push_back(joinPath({gameDir, rule.legacyCopy}));
    for (const std::string& candidate : candidates) {
        Result<std::string> content = readGameFile(candidate);
        if (!content) {
            if (isNotExist(content.error()))
                continue;
            return fail(
                errorf("yedeklenecek dosya okunamadı (%s): %w", file.target, content.error()));
        }
        if (content->empty() || *content == patchContent)
            continue;
        return std::move(*content);
    }
    return fail(Error::patchFailure(
        "Yedeklenecek özgün oyun dosyaları bulunamadı. Mağaza uygulamasından oyun dosyalarını "
        "onarın.",
        errorf("yedeklenecek özgün dosya bulunamadı (%s)", file.target)));
}

bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record) {
    return keepMW2CampaignSettings(
        profile, gameDir, backupDir, entry, record,
        {profile_rules::kMw2CampaignPatchedSha256, profile_rules::kMw2CampaignOriginalSha256});
}

bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record, const CampaignSettingsDigests& digests) {
    constexpr std::string_view kCampaignFile = "sp22/code_reloadable.ff";
    if (profile.id != "steam-3595230" || !profile.productId.empty() ||
        profile.compatibleVersion != "1.0.13.0")
        return false;
    if (installTargetKey(entry) != kCampaignFile)
        return false;
    const auto recorded = record.hashes.find(std::string(kCampaignFile));
    if (recorded == record.hashes.end() || !sha256HexEqual(recorded->second, digests.patched))
        return false;
    if (!containsInstallTarget(record.backups, kCampaignFile))
        return false;
    Result<std::string> placed = HashSha256(joinPath({gameDir, entry}));
    if (!placed || *placed != digests.patched)
        return false;
    Result<std::string> original = HashSha256(joinPath({backupDir, entry}));
    return original && *original == digests.original;
}

Status syncGTA6VuzazadMod(const GameManifest& profile, const std::vector<std::string>& contents) {
    if (profile.id != "gta6-win64")
        return {};
    const std::string localAppData(trimBlanks(environmentVariable("LOCALAPPDATA")));
    if (localAppData.empty())
        return {};
    for (size_t i = 0; i < profile.files.size() && i < contents.size(); ++i) {
        const PatchFile& file = profile.files[i];
        if (!equalFold(file.target, "winmm.dll"))
            continue;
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

Status installPatch(const GameManifest& profile, std::string_view root, bool backupOriginals,
                    bool /*unused*/, bool writeRecord, const ProgressCallback& progress) {
    const int fileCount = static_cast<int>(profile.files.size());
    const int total = 3 * fileCount + 2;

    if (!profile.installSubdir.empty() && !isLocalPath(profile.installSubdir))
        return fail(Error("geçersiz kurulum klasörü"));
    reportProgress(progress, 0, total, "Oyun sürümü kontrol ediliyor…");
    if (trimBlanks(root).empty())
        return fail(Error(std::string(kUnsupported)));
    Result<LockedGameFolder> folder = lockGameFolder(profile, root);
    if (!folder)
        return fail(std::move(folder.error()));
    const std::string& gameDir = folder->gameDir;
    const std::string& stateDir = folder->stateDir;
    if (!profile.productId.empty() && profile.supportedExeSha256.empty())
        return fail(Error("ürün için doğrulanmış oyun EXE özeti gerekli"));
    if (!CheckStatus(profile, root).exeSupported)
        return fail(Error(std::string(kUnsupported)));
    std::string pilotDigest;
    if (!profile.pilotExecutableSha256.empty()) {
        Result<std::string> digest = HashSha256(resolveManifestExecutable(profile, gameDir));
        if (!digest)
            return fail(errorf("pilot için oyun dosyası doğrulanamadı: %w", digest.error()));
        pilotDigest = std::move(*digest);
    }
    if (!writeRecord)
        return fail(Error("güvenli kaldırma için kurulum kaydı gereklidir"));
    reportProgress(progress, 1, total, "Oyun sürümü doğrulandı");

    Result<std::string> backupDirResult = chooseBackupDir(stateDir, LegacyBackupDir::mustBeFolder);
    if (!backupDirResult)
        return fail(std::move(backupDirResult.error()));
    const std::string backupDir = std::move(*backupDirResult);
    std::string recordPath;
    Result<InstallState> found = readInstallState(stateDir, &recordPath);
    if (!found && !(recordPath.empty() && isNotExist(found.error())))
        return fail(std::move(found.error()));
    InstallState record = found ? std::move(*found) : InstallState{};
    if (!recordBelongsToProfile(profile.id, record.gameId))
        return fail(Error("kurulum kaydı farklı bir oyuna ait"));

    std::vector<std::string> pathsInPlay = record.installed;
    for (const PatchFile& file : profile.files) {
        if (!validPayloadPath(file.target))
            return fail(errorf("geçersiz paket hedefi: %s", file.target));
        if (!profile.productId.empty() &&
            installTargetKey(file.target) == installTargetKey(profile.executable))
            return fail(Error("ürün paketi oyun çalıştırılabilir dosyasını değiştiremez"));
        pathsInPlay.push_back(file.target);
    }
    if (Status status = checkInstallOwnership(gameDir, profile.productId, pathsInPlay); !status)
        return status;
    if (Status status = rejectLinkedTarget(stateDir, basePath(backupDir)); !status)
        return status;
    for (const std::string& path : pathsInPlay)
        for (std::string_view base : {std::string_view(gameDir), std::string_view(backupDir)})
            if (Status status = rejectLinkedTarget(base, path); !status)
                return status;
    if (Status status = removeInterruptedWrites(stateDir, gameDir, backupDir, pathsInPlay); !status)
        return status;
    if (!profile.productId.empty())
        for (const std::string& backup : record.backups)
            if (!existsAsFile(joinPath({backupDir, backup})))
                return fail(errorf("orijinal dosya yedeği eksik: %s", backup));

    // Every content is read and verified before anything is written.
    std::vector<std::string> contents;
    std::map<std::string, std::string> knownCopies;  // lower-cased path -> the game's bytes
    for (int i = 0; i < fileCount; ++i) {
        const PatchFile& file = profile.files[i];
        Result<std::string> content = readPatchSource(profile, gameDir, backupDir, file);
        if (!content)
            return fail(std::move(content.error()));
        if (!file.gameSource.empty()) {
            if (!backupOriginals)
                return fail(
                    errorf("özgün oyun dosyası için yedekleme gereklidir: %s", file.gameSource));
            knownCopies[lowerUtf8(file.gameSource)] = *content;
        }
        contents.push_back(std::move(*content));
        reportProgress(progress, i + 2, total, "Yama paketi doğrulanıyor…");
    }

    record.gameId = profile.id;
    record.gameTitle = profile.title;
    record.installedAt = localTimeRfc3339();
    for (const std::string& entry : record.installed)
        if (!isLocalPath(entry))
            return fail(errorf("geçersiz kurulum kaydı yolu: %s", entry));
    if (backupOriginals)
        if (Status status = createDirectories(backupDir); !status)
            return status;
    for (int i = 0; i < fileCount; ++i) {
        const PatchFile& file = profile.files[i];
        if (!file.originalBackup)
            continue;
        if (!backupOriginals || !file.gameSource.empty())
            return fail(errorf("yama için yedekleme gereklidir: %s", file.target));
        Result<std::string> original =
            readOriginalBackup(gameDir, backupDir, record.installed, file, contents[i]);
        if (!original)
            return fail(std::move(original.error()));
        knownCopies[lowerUtf8(file.target)] = std::move(*original);
    }

    // Backup pass: the game's own copy of every file about to be replaced.
    const std::vector<std::string> installedBefore = record.installed;
    const auto backingUp = [&] {
        reportProgress(progress, fileCount + 1, total, "Özgün oyun dosyaları yedekleniyor…");
    };
    for (int i = 0; i < fileCount; ++i) {
        const PatchFile& file = profile.files[i];
        const std::string gamePath = joinPath({gameDir, file.target});
        const std::string backupPath = joinPath({backupDir, file.target});
        const bool wasInstalled = containsInstallTarget(installedBefore, file.target);
        if (auto known = knownCopies.find(lowerUtf8(file.target)); known != knownCopies.end()) {
            Result<std::string> saved = readGameFile(backupPath);
            if (!saved || *saved != known->second) {
                backingUp();
                if (Status status = writeBytes(backupPath, known->second); !status)
                    return fail(
                        errorf("yedekleme başarısız (%s): %w", file.target, status.error()));
            }
            if (!containsInstallTarget(record.backups, file.target)) {
                record.backups.push_back(file.target);
                record.backupsReadAsEmptyArray = false;
            }
        } else if (!wasInstalled) {
            Result<FileStatus> existing = statPath(gamePath, FollowLinks::yes);
            if (!existing && !isNotExist(existing.error()))
                return fail(std::move(existing.error()));
            if (existing) {
                if (!backupOriginals)
                    return fail(errorf("mevcut dosyayı korumak için yedeklemeyi etkinleştirin: %s",
                                       file.target));
                bool alreadyCopy = false;
                if (!file.gameSource.empty()) {
                    Result<std::string> present = readGameFile(gamePath);
                    alreadyCopy = present && *present == contents[i];
                }
                if (!alreadyCopy) {
                    backingUp();
                    if (Status status = copyFile(gamePath, backupPath); !status)
                        return fail(
                            errorf("yedekleme başarısız (%s): %w", file.target, status.error()));
                    record.backups.push_back(file.target);
                    record.backupsReadAsEmptyArray = false;
                }
            }
        }
        if (!wasInstalled) {
            record.installed.push_back(file.target);
            record.installedReadAsEmptyArray = false;
        }
        record.hashes[lowerUtf8(file.target)] = file.sha256;
    }
    sortGameCopiesLast(profile.files, record.installed);
    record.pilotExecutableSha256 = pilotDigest;
    record.version = profile.version;
    record.loaderCoreVersion = profile.loaderCoreVersion;

    const std::string pendingPath = joinPath({stateDir, kPendingRecordName});
    const auto writePending = [&]() -> Status {
        if (Status status = writeBytes(pendingPath, encodeInstallState(record)); !status)
            return fail(errorf("kurulum kaydı yazılamadı: %w", status.error()));
        return {};
    };
    if (Status status = writePending(); !status)
        return status;

    // Write pass: every file is written and read back, also when it already holds its content.
    for (int i = 0; i < fileCount; ++i) {
        const PatchFile& file = profile.files[i];
        const std::string gamePath = joinPath({gameDir, file.target});
        if (Status status = createDirectories(parentPath(gamePath)); !status)
            return fail(errorf("yazma hatası (%s): %w", file.target, status.error()));
        if (Status status = writeBytes(gamePath, contents[i]); !status)
            return fail(errorf("yazma hatası (%s): %w", file.target, status.error()));
        reportProgress(progress, fileCount + 2 + 2 * i, total, "Yama kuruluyor…");
        Result<std::string> written = HashSha256(gamePath);
        if (!written || !sha256HexEqual(*written, file.sha256))
            return fail(errorf("doğrulama başarısız (%s)", file.target));
        reportProgress(progress, fileCount + 3 + 2 * i, total, "Kurulum doğrulanıyor…");
    }
    if (Status status = syncGTA6VuzazadMod(profile, contents); !status)
        return status;

    // Cleanup pass: entries of an earlier generation that the profile no longer has.
    std::vector<std::string> currentKeys;
    for (const PatchFile& file : profile.files)
        currentKeys.push_back(installTargetKey(file.target));
    const auto isCurrent = [&](std::string_view entry) {
        const std::string key = installTargetKey(entry);
        return std::find(currentKeys.begin(), currentKeys.end(), key) != currentKeys.end();
    };
    std::vector<std::string> stayed;
    std::vector<std::string> removedKeys;
    for (const std::string& entry : record.installed) {
        if (isCurrent(entry) ||
            keepMW2CampaignSettings(profile, gameDir, backupDir, entry, record)) {
            stayed.push_back(entry);
            continue;
        }
        if (Status status = restoreInstalledFile(gameDir, backupDir, entry, record.backups,
                                                 profile.productId.empty());
            !status)
            return status;
        reportProgress(progress, 3 * fileCount + 1, total, "Önceki kurulum temizleniyor…");
        removedKeys.push_back(installTargetKey(entry));
    }
    if (!removedKeys.empty()) {
        const auto removed = [&](std::string_view entry) {
            return std::find(removedKeys.begin(), removedKeys.end(), installTargetKey(entry)) !=
                   removedKeys.end();
        };
        record.installed = std::move(stayed);
        std::erase_if(record.backups, removed);
        record.installedReadAsEmptyArray = record.backupsReadAsEmptyArray = false;
        if (Status status = writePending(); !status)
            return status;
        for (const std::string& key : removedKeys)
            (void)removeFile(joinPath({backupDir, key}));
    }

    if (Status status =
            writeBytes(joinPath({stateDir, kInstallRecordName}), encodeInstallState(record));
        !status)
        return status;
    if (Status status = removeFile(pendingPath); !status)
        return status;
    reportProgress(progress, total, total, "Kurulum kaydı ve dosyalar hazır");
    return {};
}

}  // namespace dx
