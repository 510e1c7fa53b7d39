#include "installer/engine/status_check.h"

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/discovery/game_executables.h"
#include "installer/discovery/launch.h"
#include "installer/engine/install_ownership.h"
#include "installer/platform/file_read.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

// The headers of every image we need to read lie in its first 64 KiB.
constexpr size_t kHeaderReadBytes = 64 * 1024;

constexpr std::string_view kNoExecutable = "Oyun çalıştırılabilir dosyası bulunamadı";
constexpr std::string_view kVerified = "Oyun sürümü doğrulandı";
constexpr std::string_view kUnsupportedBuild =
    "Desteklenmeyen oyun sürümü (yama bu sürümde çalışmaz)";
constexpr std::string_view kUnreadable = "Oyun çalıştırılabilir dosyası doğrulanamadı";

// The executable fields of the report.
void judgeExecutable(const GameManifest& profile, std::string_view root, const std::string& gameDir,
                     StatusReport& report) {
    const auto verdict = [&](std::string_view status, bool supported, std::string_view note) {
        report.exeStatus = status;
        report.exeSupported = supported;
        report.exeNote = note;
    };
    const std::vector<std::string> candidates = manifestExecutablePaths(profile, gameDir);

    // Build identities apply only without a product id, and, when a pilot digest is set, only to
    // an Xbox PC install of the profile's package.
    std::vector<SupportedExeBuild> builds;
    if (profile.productId.empty()) {
        builds = profile.supportedExeBuilds;
        if (!profile.pilotExecutableSha256.empty() && !builds.empty()) {
            bool xbox = false;
            if (!profile.xboxAppUserModelId.empty()) {
                Result<std::string> target = gamePlatformLaunchTarget(profile, root);
                xbox = target && *target == "shell:AppsFolder\\" + profile.xboxAppUserModelId;
            }
            if (!xbox)
                builds.clear();
        }
    }

    if (candidates.empty()) {
        verdict("missing", false, kNoExecutable);
    } else if (profile.supportedExeSha256.empty() && builds.empty()) {
        verdict("verified", true, kVerified);
    } else {
        bool matched = false;
        bool read = false;
        for (const std::string& candidate : candidates) {
            Result<bool> match = matchesSupportedExe(candidate, profile.supportedExeSha256, builds);
            if (match && *match) {
                matched = true;
                break;
            }
            read = read || match.has_value();
        }
        if (matched)
            verdict("verified", true, kVerified);
        else
            verdict("unsupported", false, read ? kUnsupportedBuild : kUnreadable);
    }

    if (report.exeStatus == "verified" && !profile.xboxPackageVersion.empty()) {
        if (Result<std::string> target = gamePlatformLaunchTarget(profile, root); !target)
            verdict("unsupported", false, target.error().text());
    }
}

}  // namespace

Json toJson(const StatusReport& report) {
    Json data = Json::object();
    data["status"] = report.status;
    data["detail"] = report.detail;
    data["exeSupported"] = report.exeSupported;
    data["exeWarning"] = report.exeWarning;
    data["exeStatus"] = report.exeStatus;
    data["exeNote"] = report.exeNote;
    data["detectedPath"] = report.detectedPath;
    return data;
}

Result<std::string> HashSha256(std::string_view path) {
    Sha256Digest digest;
    if (const uint32_t code = sha256File(toWide(path), digest); code != 0)
        return fail(systemError(code, "read", path));
    return sha256Hex(digest);
}

Result<bool> matchesSupportedExe(std::string_view path, const std::vector<std::string>& digests,
                                 const std::vector<SupportedExeBuild>& builds) {
    std::optional<Error> remembered;
    if (!digests.empty()) {
        Result<std::string> digest = HashSha256(path);
        if (!digest) {
            remembered = std::move(digest.error());
        } else {
            for (const std::string& accepted : digests)
                if (sha256HexEqual(accepted, *digest))
                    return true;
        }
    }
    const auto notMatched = [&]() -> Result<bool> {
        if (remembered)
            return fail(*remembered);
        return false;
    };
    if (builds.empty())
        return notMatched();

    Result<std::string> headers = readFileStart(path, kHeaderReadBytes);
    if (!headers) {
        // A file that cannot be read at all is unreadable, also when no digest was asked for.
        if (!remembered)
            remembered = std::move(headers.error());
        return notMatched();
    }
    const std::optional<PeIdentity> identity = parsePeIdentity(*headers);
    if (!identity)
        return notMatched();
    if (identity->machine != kMachineAmd64 || identity->optionalMagic != kMagicPe32Plus)
        return false;
    for (const SupportedExeBuild& build : builds)
        if (build.timestamp == identity->timeDateStamp && build.imageSize == identity->sizeOfImage)
            return true;
    return notMatched();
}

StatusReport CheckStatus(const GameManifest& profile, std::string_view root) {
    StatusReport report;
    report.detectedPath = root;
    const std::string gameDir = joinPath({root, profile.installSubdir});
    Result<std::string> stateDir = productStateDir(gameDir, profile.productId);
    if (!stateDir) {
        report.status = "Corrupt";
        report.detail = stateDir.error().text();
        return report;
    }

    judgeExecutable(profile, root, gameDir, report);

    const auto state = [&](std::string_view status, std::string detail) {
        report.status = status;
        report.detail = std::move(detail);
        return report;
    };
    std::string recordPath;
    Result<InstallState> record = readInstallState(*stateDir, &recordPath);
    if (basePath(recordPath) == kPendingRecordName)
        return state("Corrupt",
                     "Önceki kurulum yarım kaldı; yeniden kurabilir veya kaldırabilirsiniz");
    if (!record) {
        if (recordPath.empty() && isNotExist(record.error()))
            return state("NotInstalled", "Yama kurulu değil");
        return state("Corrupt", "Kurulum yapılandırması okunamadı");
    }

    bool filesIntact = true;
    for (const PatchFile& file : profile.files) {
        Result<std::string> digest = HashSha256(joinPath({gameDir, file.target}));
        if (!digest || !sha256HexEqual(*digest, file.sha256))
            filesIntact = false;
    }

    if (record->version != profile.version)
        return state("Outdated",
                     format("Kurulu yama %s, güncel yama %s", {record->version, profile.version}));
    if (!record->loaderCoreVersion.empty() && !profile.loaderCoreVersion.empty() &&
        record->loaderCoreVersion != profile.loaderCoreVersion)
        return state("Outdated", "Kurulu yama bileşenlerinin güncellenmesi gerekiyor");
    if (!filesIntact)
        return state("Corrupt",
                     "Yama dosyaları doğrulanamadı. Onar ve Yeniden Kur seçeneğini kullanın.");
    return state("Installed", format("Kurulu ve doğrulandı (%s)", {record->version}));
}

}  // namespace dx
