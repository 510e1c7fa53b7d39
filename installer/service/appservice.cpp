/*
 * Serves the page's calls by picking a manifest and folder for a root, handing both to a function
 * from AppEngines, and turning the outcome into a log line and a result. The constructor loads one
 * manifest, or two for a dual-store build. Status check, install, removal and launch go through
 * profileForRoot, so they agree on store and folder for the same root. Installs and removals share
 * a mutex and a counter; the path of the last support bundle has its own mutex.
 */
#include "installer/service/appservice.h"

#include <cctype>

#include "installer/discovery/detection.h"
#include "installer/discovery/launch.h"
#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"
#include "installer/platform/ascii.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/paths.h"
#include "installer/platform/reveal_file.h"
#include "installer/platform/system_facts.h"

#ifndef DORVEX_WEBSITE
#error "DORVEX_WEBSITE (the product website's base address) is set by the build"
#endif

namespace dx {
namespace {

// Counts a method call for as long as it runs.
class Counted {
  public:
    // The destructor lowers the count, so each return path of a method gives it back. A copy would
    // lower it a second time without having raised it, hence the deleted copying.
    explicit Counted(std::atomic<int>& count) : count_(count) { ++count_; }
    ~Counted() { --count_; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

  private:
    std::atomic<int>& count_;
};

constexpr std::string_view kInstallFallback =
    "Kurulum tamamlanamadı. Oyun konumunu kontrol edip yeniden deneyin.";
constexpr std::string_view kUninstallFallback =
    "Yama kaldırılamadı. Oyun konumunu kontrol edip yeniden deneyin.";
constexpr std::string_view kLaunchFallback =
    "Oyun başlatılamadı. Oyun konumunu ve mağaza uygulamasını kontrol edin.";

// The failure of a method whose engine this program does not carry.
Error notWired(std::string_view engine) {
    return errorf("%s bu sürümde bağlı değil", engine);
}

std::string_view trimSpace(std::string_view text) {
    // Tab to carriage return are the codes 9 to 13, so the test needs no locale and leaves the
    // bytes of UTF-8 letters alone. The result is a view into the argument and must not outlive
    // it.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

Json toJson(const PatchProgress& progress) {
    Json data = Json::object();
    data["completed"] = progress.completed;
    data["total"] = progress.total;
    data["message"] = progress.message;
    return data;
}

Json toJson(const SupportBundleResult& result) {
    Json data = Json::object();
    data["path"] = result.path;
    data["fileName"] = result.fileName;
    data["onDesktop"] = result.onDesktop;
    return data;
}

AppEngines systemEngines() {
    AppEngines engines;
    engines.candidateGameDir = [](const GameManifest& profile, std::string_view folder) {
        return checkCandidateGameDir(profile, folder);
    };
    engines.detectGame = [](const GameManifest& manifest, const GameManifest* steam) {
        return detectGameRoot(manifest, steam);
    };
    engines.launchTarget = [](const GameManifest& profile, std::string_view folder) {
        return gamePlatformLaunchTarget(profile, folder);
    };
    engines.launch = [](const GameManifest& profile, const std::string& folder) {
        return LaunchGameExecutable(profile, folder);
    };
    // The fourth argument of installPatch is fixed to true; callers of this engine choose only the
    // backup and the record.
    engines.install = [](const GameManifest& profile, const std::string& folder,
                         bool backupOriginals, bool writeRecord, const ProgressCallback& progress) {
        return installPatch(profile, folder, backupOriginals, true, writeRecord, progress);
    };
    engines.uninstall = [](const GameManifest& profile, const std::string& folder,
                           const ProgressCallback& progress) {
        return uninstallPatch(profile, folder, progress);
    };
    engines.checkStatus = [](const GameManifest& profile, std::string_view root) {
        return dx::CheckStatus(profile, root);
    };
    engines.checkPatchUpdate = [](std::stop_token stop, const GameManifest& profile) {
        return checkPatchUpdate(stop, processHttpClient(), DORVEX_WEBSITE, profile);
    };
    engines.openExternal = [](std::string_view address) { return openExternalURL(address); };
    engines.website = DORVEX_WEBSITE;
    engines.supportFacts = [] {
        // The middle value is a fixed word for "unknown". A host that knows better can replace
        // this function before it passes the engines to AppService.
        return SupportFacts{windowsVersion(), "bilinmiyor", displayScale()};
    };
    engines.supportBundleFolder = [](bool& isDesktop) { return supportBundleFolder(isDesktop); };
    engines.revealFile = [](std::string_view path) { return revealFile(path); };
    return engines;
}

AppService::AppService(std::shared_ptr<const Bundle> bundle, std::shared_ptr<Shell> shell,
                       AppEngines engines)
    : shell_(std::move(shell)), engines_(std::move(engines)) {
    Result<GameManifest> game = readBundledManifest(bundle, "game.json");
    // A failed read does not throw; loadError reports the kept error later. manifest_ is filled
    // before the Steam manifest is tried, so manifest() can be non-null while loadError still
    // reports a failure. Ask loadError, not the pointer.
    if (!game) {
        bundleErr_ = std::move(game.error());
        return;
    }
    manifest_ = std::move(*game);
    if (!isDualStoreProfile(*manifest_))
        return;
    Result<GameManifest> steam = readBundledManifest(bundle, "steam.json");
    if (!steam) {
        bundleErr_ = std::move(steam.error());
        return;
    }
    steam_ = std::move(*steam);
    if (Status agree = checkDualStoreAgreement(*manifest_, *steam_); !agree)
        bundleErr_ = std::move(agree.error());
}

std::optional<Error> AppService::loadError() const {
    if (bundleErr_)
        return bundleErr_;
    if (!manifest_)
        return Error("manifest bulunamadı");
    return std::nullopt;
}

Result<ProfileChoice> AppService::profileForRoot(const std::string& root,
                                                 std::string* folderOnError) const {
    // Each failure sets folderOnError, if need be to an empty string, so the caller never reads a
    // folder left from an earlier call.
    const auto failWith = [&](Error error, std::string folder) {
        if (folderOnError)
            *folderOnError = std::move(folder);
        return fail(std::move(error));
    };
    if (std::optional<Error> error = loadError())
        return failWith(*error, {});
    // With one store there is nothing to tell apart, so the root passes unchanged, neither cleaned
    // nor tested for being absolute. The returned pointer refers to a member of this service and
    // must not outlive it.
    if (!steam_)
        return ProfileChoice{&*manifest_, root};

    // Dual-store build: the launch target of the folder tells the Xbox PC install from the Steam
    // one.
    if (!isAbsolutePath(root))
        return failWith(Error("Steam veya Xbox oyun klasörünü seçin"), {});
    if (!engines_.candidateGameDir || !engines_.launchTarget)
        return failWith(notWired("oyun klasörü denetimi"), {});
    std::string folder = cleanPath(root);
    // The root may be a parent of the game folder; then the candidate replaces it. An empty answer
    // keeps the cleaned root and leaves the decision to the launch target below.
    if (std::string candidate = engines_.candidateGameDir(*manifest_, folder); !candidate.empty())
        folder = std::move(candidate);
    // The package version is blanked in a copy, so it takes no part in telling the stores apart.
    // The choice returned below points at manifest_, which still has its version.
    GameManifest anyPackage = *manifest_;
    anyPackage.xboxPackageVersion.clear();
    Result<std::string> target = engines_.launchTarget(anyPackage, folder);
    if (!target)
        return failWith(std::move(target.error()), folder);
    // With the app id "A!B", the target "shell:AppsFolder\A!B" picks the Xbox manifest, another
    // non-empty target picks Steam, and an empty one is refused. The Xbox test must come first, as
    // its target is non-empty too.
    if (*target == "shell:AppsFolder\\" + manifest_->xboxAppUserModelId)
        return ProfileChoice{&*manifest_, folder};
    if (!target->empty())
        return ProfileChoice{&*steam_, folder};
    return failWith(Error("bu klasörde Modern Warfare II Steam veya Xbox kurulumu bulunamadı"),
                    folder);
}

Result<std::string> AppService::DetectGame() {
    if (std::optional<Error> error = loadError())
        return fail(*error);
    if (!engines_.detectGame)
        return fail(notWired("oyun arama"));
    // An empty root is a success meaning that nothing was found. steam() is null in a single-store
    // build.
    std::string root = engines_.detectGame(*manifest_, steam());
    logEvent("detect", root.empty() ? "result=not_found" : "result=found root=" + quote(root));
    return root;
}

Result<std::string> AppService::BrowseFolder() {
    if (std::optional<Error> error = loadError())
        return fail(*error);
    if (!shell_ || !shell_->hasApplication())
        return fail(Error("uygulama penceresi bulunamadı"));
    Result<std::string> chosen = shell_->chooseFolder(manifest_->title + " ana klasörünü seçin");
    if (!chosen) {
        // A cancel is no failure for the page, so it becomes an empty path. It is known only by
        // this text, so a Shell that words it differently would turn a cancel into an error.
        if (chosen.error().text().find("cancelled by user") != std::string::npos)
            return std::string();
        return chosen;
    }
    const std::string path(trimSpace(*chosen));
    if (!engines_.candidateGameDir)
        return fail(notWired("oyun klasörü denetimi"));
    if (std::string candidate = engines_.candidateGameDir(*manifest_, path); !candidate.empty())
        return candidate;
    return path;
}

Result<StatusReport> AppService::CheckStatus(const std::string& root) {
    std::string folder;
    Result<ProfileChoice> choice = profileForRoot(root, &folder);
    if (!choice) {
        // The failure travels as a successful report, so the page can show it as a status.
        // detectedPath stays empty when no folder was reached, for example for a relative root in
        // a dual-store build.
        StatusReport report;
        report.status = "NotInstalled";
        report.exeStatus = "unsupported";
        report.exeNote = choice.error().text();
        report.detectedPath = folder;
        return report;
    }
    if (!engines_.checkStatus)
        return fail(notWired("durum denetimi"));
    StatusReport report = engines_.checkStatus(*choice->profile, choice->folder);
    logEvent("status", format("root=%q status=%s exe=%s detail=%q exe_note=%q",
                              {choice->folder, report.status, report.exeStatus, report.detail,
                               report.exeNote}));
    return report;
}

Result<std::vector<std::string>> AppService::Install(const std::string& root) {
    return InstallWithOptions(root, true, true, true);
}

Result<std::vector<std::string>> AppService::InstallWithOptions(const std::string& root,
                                                                bool backupOriginals,
                                                                bool /*unused*/, bool writeRecord) {
    // Counting starts before the wait for the lock, so operationRunning also sees a queued call.
    // Declared first, the counter is destroyed last: the mutex is free before the count drops.
    const Counted counting(operations_);
    const std::lock_guard<std::mutex> hold(operation_);
    Result<ProfileChoice> choice = profileForRoot(root, nullptr);
    if (!choice)
        return fail(std::move(choice.error()));
    // An unwired engine yields a failed Status and takes the same path as one that ran and failed:
    // logged with the folder, then replaced by a text for the user. operation_ is held during the
    // engine call, so a Shell::emit that waited for another install or removal would never return.
    const Status installed =
        engines_.install
            ? engines_.install(*choice->profile, choice->folder, backupOriginals, writeRecord,
                               [this](int completed, int total, const std::string& message) {
                                   emitPatchProgress(completed, total, message);
                               })
            : fail(notWired("kurulum"));
    if (!installed) {
        logError("install_failed", format("root=%q", {choice->folder}), installed.error());
        return fail(*installerError(installed.error(), kInstallFallback));
    }
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> AppService::Uninstall(const std::string& root) {
    const Counted counting(operations_);
    const std::lock_guard<std::mutex> hold(operation_);
    Result<ProfileChoice> choice = profileForRoot(root, nullptr);
    if (!choice)
        return fail(std::move(choice.error()));
    // Shares operation_ with InstallWithOptions, so a removal and an install through this object
    // never overlap.
    const Status removed =
        engines_.uninstall
            ? engines_.uninstall(*choice->profile, choice->folder,
                                 [this](int completed, int total, const std::string& message) {
                                     emitPatchProgress(completed, total, message);
                                 })
            : fail(notWired("kaldırma"));
    if (!removed) {
        logError("removal_failed", format("root=%q", {choice->folder}), removed.error());
        return fail(*installerError(removed.error(), kUninstallFallback));
    }
    return std::vector<std::string>{};
}

Status AppService::LaunchGame(const std::string& root) {
    Result<ProfileChoice> choice = profileForRoot(root, nullptr);
    if (!choice)
        return fail(std::move(choice.error()));
    const Status launched = engines_.launch ? engines_.launch(*choice->profile, choice->folder)
                                            : fail(notWired("oyun başlatma"));
    if (!launched) {
        logError("launch_failed", format("root=%q", {choice->folder}), launched.error());
        return fail(*installerError(launched.error(), kLaunchFallback));
    }
    return {};
}

Result<std::optional<PatchUpdate>> AppService::CheckPatchUpdate(std::stop_token stop) {
    if (std::optional<Error> error = loadError())
        return fail(*error);
    if (!engines_.checkPatchUpdate)
        return fail(notWired("güncelleme denetimi"));
    // No root is involved: a dual-store build passes the Xbox manifest. The answer has three
    // forms, kept apart in the log: an error, a success without a value when nothing is published,
    // and a success with the versions.
    Result<std::optional<PatchUpdate>> update = engines_.checkPatchUpdate(stop, *manifest_);
    if (!update)
        logError("update_check", "result=failed", update.error());
    else if (!*update)
        logEvent("update_check", "result=nothing_published");
    else
        logEvent("update_check",
                 format("result=answered latest=%q has_update=%s",
                        {(*update)->LatestVersion, (*update)->HasUpdate ? "yes" : "no"}));
    return update;
}

Status AppService::OpenURL(const std::string& address) {
    const std::optional<std::string> normalised = webAddress(address);
    if (!normalised)
        return fail(Error("geçersiz web adresi"));
    if (!engines_.openExternal)
        return fail(notWired("web adresi açma"));
    // The engine gets the normalised address, not the caller's text, so only http and https
    // addresses with a host get through this method.
    return engines_.openExternal(*normalised);
}

void AppService::OpenWebsite() {
    if (engines_.openExternal)
        (void)engines_.openExternal(engines_.website);
}

void AppService::MinimizeApp() {
    if (shell_ && shell_->hasApplication())
        shell_->minimize();
}

void AppService::CloseApp() {
    if (shell_ && shell_->hasApplication())
        shell_->close();
}

Result<std::string> AppService::writeSupportBundleTo(const std::string& root,
                                                     std::string_view folder) {
    if (std::optional<Error> error = loadError())
        return fail(*error);
    // Without a supportFacts engine the bundle is still attempted, with default facts. The root
    // skips profileForRoot, so one that fits no manifest does not stop the bundle here.
    const SupportFacts facts = engines_.supportFacts ? engines_.supportFacts() : SupportFacts{};
    Result<std::string> path = writeSupportBundle(*manifest_, root, facts, logFolder(), folder);
    if (path)
        logEvent("support_bundle", format("file=%q root=%q", {*path, root}));
    else
        logError("support_bundle", format("folder=%q", {folder}), path.error());
    return path;
}

Result<SupportBundleResult> AppService::CreateSupportBundle(const std::string& root) {
    constexpr std::string_view kNotWritten =
        "Destek paketi kaydedilemedi. Masaüstüne yazılabildiğini ve diskte yer olduğunu kontrol "
        "edip yeniden deneyin.";
    if (!engines_.supportBundleFolder)
        return fail(notWired("destek paketi"));
    bool onDesktop = true;
    Result<std::string> folder = engines_.supportBundleFolder(onDesktop);
    if (!folder) {
        logError("support_bundle", "", folder.error());
        return fail(Error(std::string(kNotWritten)));
    }
    Result<std::string> path = writeSupportBundleTo(root, *folder);
    if (!path)
        return fail(Error(std::string(kNotWritten)));
    // Locked only after the file is written, so the writing never holds up ShowSupportBundle. When
    // two calls overlap, the last to get here decides which bundle is shown; a failed call leaves
    // the earlier path in place.
    const std::lock_guard<std::mutex> hold(bundleMutex_);
    lastBundle_ = *path;
    return SupportBundleResult{*path, basePath(*path), onDesktop};
}

Status AppService::ShowSupportBundle() {
    std::string path;
    {
        // Copying the path frees the lock before Explorer is asked to open. The path is empty
        // until CreateSupportBundle has succeeded once; writeSupportBundleTo alone does not set
        // it.
        const std::lock_guard<std::mutex> hold(bundleMutex_);
        path = lastBundle_;
    }
    if (path.empty())
        return fail(Error("Henüz destek paketi oluşturulmadı."));
    if (!engines_.revealFile)
        return fail(notWired("dosya gösterme"));
    if (Status shown = engines_.revealFile(path); !shown) {
        logError("support_bundle_show", "", shown.error());
        return fail(Error("Destek paketinin klasörü açılamadı."));
    }
    return {};
}

void AppService::emitPatchProgress(int completed, int total, const std::string& message) {
    // Without an application the event is dropped, so an engine can go on reporting progress after
    // the window is gone.
    if (shell_ && shell_->hasApplication())
        shell_->emit("patch:progress", toJson(PatchProgress{completed, total, message}));
}

std::optional<Error> installerError(const std::optional<Error>& error, std::string_view fallback) {
    if (!error)
        return std::nullopt;
    // The order matters: a message carried by a patch failure wins over the system causes below,
    // even if the same error also counts as access denied.
    if (const Error* failure = findPatchFailure(*error))
        return Error(failure->userMessage());
    if (isSharingViolation(*error))
        return Error(
            "Oyun veya mağaza uygulaması dosyaları kullanıyor. Uygulamaları kapatıp "
            "yeniden deneyin.");
    if (isAccessDenied(*error))
        return Error("Oyun klasörüne erişim sağlanamadı. Klasör izinlerini kontrol edin.");
    if (isDiskFull(*error))
        return Error("Diskte yeterli boş alan yok. Yer açıp yeniden deneyin.");
    return Error(std::string(fallback));
}

std::optional<std::string> webAddress(std::string_view address) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from being negative where char is
    // signed; they would then count as below 0x20 and be refused.
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    const std::string_view scheme = address.substr(0, colon);
    // front() is valid because a colon at position 0 was refused above. isalpha and isalnum need
    // the cast, as other negative values are undefined for them.
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())))
        return std::nullopt;
    for (char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    const std::string lower = lowerAscii(scheme);
    if (lower != "http" && lower != "https")
        return std::nullopt;
    const std::string_view rest = address.substr(colon + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;  // no authority, so no host
    std::string_view authority = rest.substr(2);
    // The authority ends at the first slash, question mark or hash, else at the end. User data is
    // cut up to the last at sign: "u@host:80/a" becomes "u@host:80", then "host:80". The cut
    // serves the tests only; the returned address keeps the user data.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host has colons of its own, so the bracket ends it: "[::1]:80" gives the host
    // "[::1]" and the port ":80".
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':'))
            return std::nullopt;
    } else if (const size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon);
    }
    // port still has its colon, hence substr(1). A bare colon, as in "host:", leaves nothing to
    // test and passes, while "a:b:80" splits at its first colon and fails on the b.
    if (!port.empty())
        for (char c : port.substr(1))
            if (c < '0' || c > '9')
                return std::nullopt;
    if (host.empty() || host.find_first_of(" \"<>\\^`{|}") != std::string_view::npos)
        return std::nullopt;
    // Only the scheme changes: "HTTPS" becomes "https", and the rest is returned byte for byte.
    return lower + ":" + std::string(rest);
}

}  // namespace dx
