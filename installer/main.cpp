// Installer program entry: creates the service over the files carried inside the program (a
// profile that does not load ends the program with status 1 before any window), then shows the
// page in the installer's window. Without a web-view runtime it offers the page in the default
// browser through the preview host, which --preview starts directly. One installer runs per user.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/discovery/launch.h"
#include "installer/engine/status_check.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/paths.h"
#include "installer/platform/system_facts.h"
#include "installer/profile/resource_bundle.h"
#include "installer/service/command_line.h"
#include "installer/service/shell_relay.h"
#include "installer/service/startup.h"
#include "installer/service/support_bundle.h"
#include "installer/shell/preview_host.h"
#include "installer/shell/runtime_prompt.h"
#include "installer/shell/single_instance.h"
#include "installer/shell/standard_output.h"
#include "installer/shell/webview_runtime.h"
#include "installer/shell/window_host.h"

namespace {

int failStartup(const std::string& text) {
    const std::string line = dx::startupErrorLine(text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 1;
}

std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; argv != nullptr && i < count; ++i)
        args.push_back(dx::fromWide(argv[i]));
    LocalFree(argv);
    return args;
}

// The web-view runtime's version for the log and the support bundle: the last element of its
// folder, or "yok".
std::string webViewRuntimeVersion() {
    const std::optional<dx::WebViewRuntime> runtime = dx::findWebViewRuntime();
    return runtime ? dx::basePath(runtime->folder) : "yok";
}

// The first line of every run in the installer's log.
void logStartup(const dx::GameManifest* profile, const dx::SupportFacts& facts) {
    const std::string program = dx::ownProgramPath();
    const dx::Result<std::string> digest = dx::HashSha256(program);
    dx::logEvent(
        "startup",
        dx::format("patch=%s sha256=%s windows=%s webview=%s scale=%s command_line=%q",
                   {profile ? profile->version : "?", digest ? *digest : "?", facts.windowsVersion,
                    facts.webViewRuntime, facts.displayScale, dx::fromWide(GetCommandLineW())}));
}

// The support bundle for the game the search finds, written into `folder` (the Desktop, or
// Downloads when there is none, when empty); its path. `onDesktop` tells which folder it went to.
dx::Result<std::string> writeSupportBundle(dx::AppService& service, std::string folder,
                                           bool& onDesktop) {
    onDesktop = false;
    if (folder.empty()) {
        onDesktop = true;
        dx::Result<std::string> chosen = dx::supportBundleFolder(onDesktop);
        if (!chosen)
            return dx::fail(chosen.error());
        folder = *chosen;
    }
    const dx::Result<std::string> root = service.DetectGame();
    return service.writeSupportBundleTo(root ? *root : std::string(), folder);
}

// Writes the support bundle without any window; prints its path.
int runSupportBundle(dx::AppService& service, const dx::CommandLine& line) {
    bool onDesktop = false;
    const dx::Result<std::string> path = writeSupportBundle(service, line.bundleFolder, onDesktop);
    if (!path)
        return failStartup("destek paketi yazılamadı: " + path.error().text());
    dx::writeStandardOutputLine(*path);
    return 0;
}

// After the web-view runtime failed: a support bundle for whoever helps the player, and the
// sentence of the question that says where it went (empty when it could not be written).
std::string supportBundleNote(dx::AppService& service) {
    bool onDesktop = false;
    const dx::Result<std::string> path = writeSupportBundle(service, {}, onDesktop);
    if (!path) {
        dx::logError("support_bundle_failed", "", path.error());
        return {};
    }
    return dx::runtimeFailureBundleNote(dx::basePath(*path), onDesktop);
}

// Serves the page on 127.0.0.1 until it closes the application.
int runPreview(dx::AppService& service, dx::ShellRelay& relay,
               std::shared_ptr<const dx::Bundle> bundle, const dx::CommandLine& line) {
    auto host = dx::PreviewHost::start(service, std::move(bundle), line.port);
    if (!host)
        return failStartup(host.error().text());
    relay.attach(host->get());
    const std::string address = (*host)->address();
    dx::writeStandardOutputLine(address);
    if (line.openBrowser) {
        if (dx::Status opened = dx::openExternalURL(address); !opened)
            failStartup(
                opened.error().text());  // the address is printed; the page can still be opened
    }
    (*host)->wait();
    relay.attach(nullptr);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const dx::Result<dx::CommandLine> line = dx::parseCommandLine(arguments());
    if (!line)
        return failStartup(line.error().text());
    auto relay = std::make_shared<dx::ShellRelay>();
    const std::shared_ptr<const dx::Bundle> bundle = dx::programBundle();
    const dx::SupportFacts facts{dx::windowsVersion(), webViewRuntimeVersion(), dx::displayScale()};
    dx::AppEngines engines = dx::systemEngines();
    engines.supportFacts = [facts] { return facts; };
    const auto service = dx::startService(bundle, relay, std::move(engines), stderr);
    logStartup(service ? service->manifest() : nullptr, facts);
    if (!service)
        return 1;
    if (line->supportBundle)
        return runSupportBundle(*service, *line);
    const std::string& title = service->manifest()->title;
    // A second start shows the installer that runs; two would race for the same game folder, and
    // the runtime would hold the second one's window back until the first ended.
    const std::optional<dx::SingleInstance> instance = dx::SingleInstance::claim();
    if (!instance) {
        dx::bringRunningInstallerToFront(title);
        return 0;
    }

    if (!line->preview) {
        std::string note;
        if (const std::optional<dx::WebViewRuntime> runtime = dx::findWebViewRuntime()) {
            auto window = dx::WindowHost::create(*service, bundle, title);
            if (!window)
                return failStartup(window.error().text());
            relay->attach(window->get());
            const dx::Result<dx::WindowHost::Ending> end = (*window)->run(*runtime);
            relay->attach(nullptr);
            if (!end)
                return failStartup(end.error().text());
            if (end->end == dx::WindowHost::End::closed)
                return 0;
            // The cause (with the runtime's code) for whoever helps the player, in the log and in
            // a support bundle; the player is offered the browser.
            if (end->failure) {
                failStartup(end->failure->text());
                note = supportBundleNote(*service);
            }
        } else {
            dx::logEvent("webview_runtime", "found=no");
        }
        if (!dx::askToOpenInBrowser(title, note))
            return 0;
    }
    return runPreview(*service, *relay, bundle, *line);
}
