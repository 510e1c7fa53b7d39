/*
 * Judges a game root in two independent parts: whether the game executable is an accepted build,
 * and what state the patch is in. CheckStatus resolves the state directory, takes the executable
 * verdict, then reads the install record and compares files and versions with the profile.
 * Executables go through matchExecutable, which tries the digests first and the PE build identity
 * second. The first condition that applies decides the patch status, so the order of the tests is
 * part of the result.
 */
#include "installer/engine/status_check.h"

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/discovery/game_executables.h"
#include "installer/discovery/launch.h"
#include "installer/engine/install_ownership.h"
#include "installer/engine/original_backup.h"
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

// Whether the executable at `path` is an accepted build (as matchesSupportedExe says), reading it
// once: the build identity comes from the start of the same read that hashes it. `digest` (when
// not null) gets the file's SHA-256 when it was hashed.
Result<bool> matchExecutable(std::string_view path, const std::vector<std::string>& digests,
                             const std::vector<SupportedExeBuild>& builds, std::string* digest);

// The build identities in effect: none with a product id, and, when a pilot digest is set, only
// for an Xbox PC install of the profile's package.
std::vector<SupportedExeBuild> buildsInEffect(const GameManifest& profile, std::string_view root) {
    // For a profile with a product id, only the digest list can accept an executable by its
    // content.
    if (!profile.productId.empty())
        return {};
    std::vector<SupportedExeBuild> builds = profile.supportedExeBuilds;
    if (!profile.pilotExecutableSha256.empty() && !builds.empty()) {
        bool xbox = false;
        if (!profile.xboxAppUserModelId.empty()) {
            // Both a failed lookup and a target other than this package's exact launch string
            // leave `xbox` false, and the builds are then dropped.
            Result<std::string> target = gamePlatformLaunchTarget(profile, root);
            xbox = target && *target == "shell:AppsFolder\\" + profile.xboxAppUserModelId;
        }
        if (!xbox)
            builds.clear();
    }
    return builds;
}

}  // namespace

ExecutableVerdict checkGameExecutable(const GameManifest& profile, std::string_view root) {
    ExecutableVerdict verdict;
    const auto judge = [&](std::string_view status, bool supported, std::string_view note) {
        verdict.status = status;
        verdict.supported = supported;
        verdict.note = note;
    };
    const std::string gameDir = joinPath({root, profile.installSubdir});
    const std::vector<std::string> candidates = manifestExecutablePaths(profile, gameDir);
    const std::vector<SupportedExeBuild> builds = buildsInEffect(profile, root);
    if (candidates.empty()) {
        judge("missing", false, kNoExecutable);
    } else if (profile.supportedExeSha256.empty() && builds.empty()) {
        // There is no digest or build to compare with, so a listed candidate is enough: no file is
        // read and `digests` stays empty.
        judge("verified", true, kVerified);
    } else {
        bool read = false;
        for (const std::string& candidate : candidates) {
            std::string digest;
            Result<bool> match =
                matchExecutable(candidate, profile.supportedExeSha256, builds, &digest);
            // Recorded before the match is judged, so the map also holds candidates that were
            // hashed and did not match. Candidates after the first match are not hashed.
            if (!digest.empty())
                verdict.digests[candidate] = digest;
            if (match && *match) {
                judge("verified", true, kVerified);
                break;
            }
            // One candidate that could be read is enough to report an unsupported build. With one
            // unreadable and one readable but unmatched candidate the note is kUnsupportedBuild;
            // kUnreadable needs every candidate to have failed.
            read = read || match.has_value();
        }
        if (!verdict.supported)
            judge("unsupported", false, read ? kUnsupportedBuild : kUnreadable);
    }
    // A profile that names a package version also needs a launch target that resolves. A failure
    // here overrides a matched executable and puts its own text in the note, while the digests
    // collected above stay.
    if (verdict.supported && !profile.xboxPackageVersion.empty()) {
        if (Result<std::string> target = gamePlatformLaunchTarget(profile, root); !target)
            judge("unsupported", false, target.error().text());
    }
    return verdict;
}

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

namespace {

// Returns true at the first accepted digest or build. A hash failure does not end the check: it is
// remembered, and the build identity is still tried.
Result<bool> matchExecutable(std::string_view path, const std::vector<std::string>& digests,
                             const std::vector<SupportedExeBuild>& builds, std::string* digest) {
    std::optional<Error> remembered;
    std::string headers;
    bool headersRead = false;
    if (!digests.empty()) {
        Result<std::string> hashed = hashFileWithStart(path, kHeaderReadBytes, headers);
        // Set even when the hash failed, so the file is not opened a second time below; the
        // identity is then parsed from whatever start was delivered.
        headersRead = true;
        if (!hashed) {
            remembered = std::move(hashed.error());
        } else {
            if (digest)
                *digest = *hashed;
            for (const std::string& accepted : digests)
                if (sha256HexEqual(accepted, *hashed))
                    return true;
        }
    }
    // Tells "could not be read" from "read, but not accepted": a remembered failure comes back as
    // the error, otherwise the answer is a plain false.
    const auto notMatched = [&]() -> Result<bool> {
        if (remembered)
            return fail(*remembered);
        return false;
    };
    if (builds.empty())
        return notMatched();

    if (!headersRead) {
        Result<std::string> start = readFileStart(path, kHeaderReadBytes);
        if (!start) {
            // A file that cannot be read at all is unreadable, also when no digest was asked for.
            remembered = std::move(start.error());
            return notMatched();
        }
        headers = std::move(*start);
    }
    const std::optional<PeIdentity> identity = parsePeIdentity(headers);
    if (!identity)
        return notMatched();
    if (identity->machine != kMachineAmd64 || identity->optionalMagic != kMagicPe32Plus)
        return false;
    // Time stamp and image size must agree within one entry; a stamp from one build and a size
    // from another do not match.
    for (const SupportedExeBuild& build : builds)
        if (build.timestamp == identity->timeDateStamp && build.imageSize == identity->sizeOfImage)
            return true;
    return notMatched();
}

}  // namespace

Result<bool> matchesSupportedExe(std::string_view path, const std::vector<std::string>& digests,
                                 const std::vector<SupportedExeBuild>& builds) {
    // The null pointer drops the digest, which only checkGameExecutable collects.
    return matchExecutable(path, digests, builds, nullptr);
}

StatusReport CheckStatus(const GameManifest& profile, std::string_view root) {
    StatusReport report;
    report.detectedPath = root;
    const std::string gameDir = joinPath({root, profile.installSubdir});
    Result<std::string> stateDir = productStateDir(gameDir, profile.productId);
    // This return comes before the executable check, so exeStatus and exeNote stay empty and
    // exeSupported stays false.
    if (!stateDir) {
        report.status = "Corrupt";
        report.detail = stateDir.error().text();
        return report;
    }

    ExecutableVerdict verdict = checkGameExecutable(profile, root);
    report.exeStatus = std::move(verdict.status);
    report.exeSupported = verdict.supported;
    report.exeNote = std::move(verdict.note);

    // Completes the shared report and returns a copy of it, so each later exit carries the
    // executable fields set above.
    const auto state = [&](std::string_view status, std::string detail) {
        report.status = status;
        report.detail = std::move(detail);
        return report;
    };
    std::string recordPath;
    Result<InstallState> record = readInstallState(*stateDir, &recordPath);
    // Tested before the result of the read, so a pending record means an interrupted installation
    // whether or not its content could be read.
    if (basePath(recordPath) == kPendingRecordName)
        return state("Corrupt",
                     "Önceki kurulum yarım kaldı; yeniden kurabilir veya kaldırabilirsiniz");
    if (!record) {
        // Only an empty path together with a "not exist" error means no patch. Any other failure,
        // such as a record that was found but could not be read, is reported as corrupt.
        if (recordPath.empty() && isNotExist(record.error()))
            return state("NotInstalled", "Yama kurulu değil");
        return state("Corrupt", "Kurulum yapılandırması okunamadı");
    }

    bool filesIntact = true;
    for (const PatchFile& file : profile.files) {
        Result<std::string> digest = HashSha256(joinPath({gameDir, file.target}));
        // A missing or unreadable patch file counts as damaged, just like one with another digest.
        if (!digest || !sha256HexEqual(*digest, file.sha256))
            filesIntact = false;
    }
    // The removal refuses a backup of a replaced game file that cannot be the game's own copy;
    // only a repair mends it.
    if (Result<std::string> backupDir = chooseBackupDir(*stateDir, LegacyBackupDir::anyEntry);
        backupDir && !checkOriginalBackups(profile, *backupDir, record->installed))
        filesIntact = false;

    // Versions come before damage: the profile's digests describe its own version, so files of
    // another version may well differ without being broken. A record of 1.0 under a profile of 1.1
    // is "Outdated" even when filesIntact is false.
    if (record->version != profile.version)
        return state("Outdated",
                     format("Kurulu yama %s, güncel yama %s", {record->version, profile.version}));
    // Compared only when both sides name a loader core version; if either is empty, this test is
    // skipped.
    if (!record->loaderCoreVersion.empty() && !profile.loaderCoreVersion.empty() &&
        record->loaderCoreVersion != profile.loaderCoreVersion)
        return state("Outdated", "Kurulu yama bileşenlerinin güncellenmesi gerekiyor");
    // The patch versions agree at this point, so a mismatch is damage and not age.
    if (!filesIntact)
        return state("Corrupt",
                     "Yama dosyaları doğrulanamadı. Onar ve Yeniden Kur seçeneğini kullanın.");
    return state("Installed", format("Kurulu ve doğrulandı (%s)", {record->version}));
}

}  // namespace dx
