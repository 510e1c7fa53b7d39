// The installer's service object: every method the page calls, the one event it sends the page
// ("patch:progress"), and the turning of engine errors into the few texts the user reads.
//
// The window, the folder chooser, event delivery, minimising and closing belong to the window host
// and are reached through `Shell`. The engines behind the methods (discovery, status check,
// install, removal) are reached through `AppEngines`, so that tests can put their own in place; an
// engine that is not wired makes its method fail, never pretend to succeed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/install_state.h"
#include "installer/engine/patch_update.h"
#include "installer/engine/status_check.h"
#include "installer/platform/errors.h"
#include "installer/platform/json_decode.h"
#include "installer/profile/bundle.h"
#include "installer/profile/manifest.h"
#include "installer/service/support_bundle.h"

namespace dx {

// Data of the "patch:progress" event.
struct PatchProgress {
    int completed = 0;
    int total = 0;
    std::string message;
};
Json toJson(const PatchProgress& progress);

// Result of CreateSupportBundle: the file written and whether it went to the Desktop (else to
// Downloads).
struct SupportBundleResult {
    std::string path;
    std::string fileName;
    bool onDesktop = true;
};
Json toJson(const SupportBundleResult& result);

// What the service needs from the window host.
class Shell {
  public:
    virtual ~Shell() = default;
    // True while the application (and so the page) exists.
    virtual bool hasApplication() const = 0;
    // Shows the system's folder chooser over the current window (if any): folders only, new
    // folders allowed, with this title. A cancelled chooser fails with a text containing
    // "cancelled by user".
    virtual Result<std::string> chooseFolder(const std::string& title) = 0;
    // Delivers an event with one data value to the page.
    virtual void emit(std::string_view event, const Json& data) = 0;
    virtual void minimize() = 0;
    // Destroys the application on its user-interface thread, which ends the process.
    virtual void close() = 0;
};

// The engines behind the methods. Each is called with the profile and folder that profileForRoot
// picked.
struct AppEngines {
    // Discovery's candidate test: the game folder under `folder`, or empty.
    std::function<std::string(const GameManifest&, std::string_view folder)> candidateGameDir;
    // Automatic search for the game root of `manifest` (and, in a dual-store build, `steam`).
    std::function<std::string(const GameManifest& manifest, const GameManifest* steam)> detectGame;
    // How a store starts the game in `folder` (empty when it is started directly).
    std::function<Result<std::string>(const GameManifest&, std::string_view folder)> launchTarget;
    std::function<Status(const GameManifest&, const std::string& folder, bool backupOriginals,
                         bool writeRecord, const ProgressCallback&)>
        install;
    std::function<Status(const GameManifest&, const std::string& folder, const ProgressCallback&)>
        uninstall;
    std::function<Status(const GameManifest&, const std::string& folder)> launch;
    // The status check of a game root.
    std::function<StatusReport(const GameManifest&, std::string_view root)> checkStatus;
    // The update check of the product website for a profile; the stop token abandons it.
    std::function<Result<std::optional<PatchUpdate>>(std::stop_token, const GameManifest&)>
        checkPatchUpdate;
    // Opens an address with the system's default handler.
    std::function<Status(std::string_view address)> openExternal;
    // The product website's home address (a build setting).
    std::string website;
    // The machine's facts for the support bundle (the window host knows the web-view runtime).
    std::function<SupportFacts()> supportFacts;
    // Where the page's support bundle goes; `isDesktop` tells whether it is the Desktop.
    std::function<Result<std::string>(bool& isDesktop)> supportBundleFolder;
    // Shows a file selected in an Explorer window.
    std::function<Status(std::string_view path)> revealFile;
};

// The engines of this program.
AppEngines systemEngines();

// The profile and folder profileForRoot picks for a root.
struct ProfileChoice {
    const GameManifest* profile = nullptr;
    std::string folder;
};

class AppService {
  public:
    // Loads "game.json" from `bundle` (and "steam.json" with the agreement test in a dual-store
    // build), keeping the first load error.
    AppService(std::shared_ptr<const Bundle> bundle, std::shared_ptr<Shell> shell,
               AppEngines engines);

    // The Xbox PC profile in a dual-store build, else the one profile; null when it did not load.
    const GameManifest* manifest() const { return manifest_ ? &*manifest_ : nullptr; }
    const GameManifest* steam() const { return steam_ ? &*steam_ : nullptr; }
    // The load error, or "manifest bulunamadı" when no profile loaded; null when all is well.
    std::optional<Error> loadError() const;

    // Methods the page calls.
    Result<std::string> DetectGame();
    Result<std::string> BrowseFolder();
    // The status check for the profile profileForRoot picks; when it cannot pick one, a report of
    // that failure.
    Result<StatusReport> CheckStatus(const std::string& root);
    Result<std::vector<std::string>> Install(const std::string& root);
    Result<std::vector<std::string>> InstallWithOptions(const std::string& root,
                                                        bool backupOriginals, bool unused,
                                                        bool writeRecord);
    Result<std::vector<std::string>> Uninstall(const std::string& root);
    Status LaunchGame(const std::string& root);
    // Whether the website has released another patch version than the one carried; none when it
    // publishes nothing. `stop` is requested when the page abandons the call.
    Result<std::optional<PatchUpdate>> CheckPatchUpdate(std::stop_token stop);
    Status OpenURL(const std::string& address);
    void OpenWebsite();
    void MinimizeApp();
    void CloseApp();
    // Writes the support bundle for the game root `root` (empty when none is known) to the
    // Desktop, or Downloads when there is none. A failure is the Turkish text the page shows.
    Result<SupportBundleResult> CreateSupportBundle(const std::string& root);
    // Shows the last bundle CreateSupportBundle wrote selected in Explorer. It takes no path from
    // the page, so the page cannot make it open anything else.
    Status ShowSupportBundle();

    // The support bundle for `root` written into `folder` (the command line's form); its path.
    Result<std::string> writeSupportBundleTo(const std::string& root, std::string_view folder);

    // The profile that serves `root`, and the game folder; on failure the error and (when one was
    // found) the folder.
    Result<ProfileChoice> profileForRoot(const std::string& root, std::string* folderOnError) const;

    // Sends "patch:progress" to the page while the application exists.
    void emitPatchProgress(int completed, int total, const std::string& message);

    // Whether an install or a removal runs, or waits for the one before it; any thread.
    bool operationRunning() const { return operations_.load() > 0; }

  private:
    std::shared_ptr<Shell> shell_;
    AppEngines engines_;
    std::optional<GameManifest> manifest_;
    std::optional<GameManifest> steam_;
    std::optional<Error> bundleErr_;
    std::mutex operation_;            // serialises installs and removals
    std::atomic<int> operations_{0};  // installs and removals in their method
    std::mutex bundleMutex_;
    std::string lastBundle_;  // the path CreateSupportBundle last wrote; under bundleMutex_
};

// The error the page shows for an engine error: the message of a patchFailure in the chain, the
// text of a sharing or lock violation, of access denied or of a full disk, else `fallback`. Null
// when `error` is null.
std::optional<Error> installerError(const std::optional<Error>& error, std::string_view fallback);

// OpenURL's address check: the normalised address when it parses with a host and the scheme is
// "http" or "https" in any letter case; null otherwise.
std::optional<std::string> webAddress(std::string_view address);

}  // namespace dx
