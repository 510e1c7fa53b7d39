// The installer's command line. Without options it opens its window; the preview host (the page
// in the default browser, served on 127.0.0.1) is for development, tests and the demo:
//     dorvex-installer.exe --preview [--port N] [--no-browser]
// and the support bundle is written without any window (for a player whose window cannot open):
//     dorvex-installer.exe --support-bundle [FOLDER]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

struct CommandLine {
    bool preview = false;
    uint16_t port = 0;  // 0: any free port
    bool openBrowser = true;
    bool supportBundle = false;
    std::string bundleFolder;  // empty: the Desktop, or Downloads when there is none
};

// Reads the arguments after the program name. An unknown option, a port outside 1-65535, or
// --port or --no-browser without --preview, or --support-bundle with another option, fails with a
// text that names the fault. The argument after --support-bundle is its folder unless it starts
// with "--".
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

}  // namespace dx
