// Installer program entry: creates the service over the files carried inside the program (a
// profile that does not load ends the program with status 1 before any window); with --preview it
// serves the page on 127.0.0.1 for the default browser. The window comes with the window host.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/discovery/launch.h"
#include "installer/engine/resource_bundle.h"
#include "installer/service/command_line.h"
#include "installer/service/shell_relay.h"
#include "installer/service/startup.h"
#include "installer/shell/preview_host.h"
#include "installer/shell/standard_output.h"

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
    const auto service = dx::startService(bundle, relay, dx::systemEngines(), stderr);
    if (!service)
        return 1;
    if (!line->preview)
        return 0;
    return runPreview(*service, *relay, bundle, *line);
}
