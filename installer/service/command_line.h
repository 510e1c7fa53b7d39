// The installer's command line. Without options it opens its window; the preview host (the page
// in the default browser, served on 127.0.0.1) is for development, tests and the demo:
//     dorvex-installer.exe --preview [--port N] [--no-browser]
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
};

// Reads the arguments after the program name. An unknown option, a port outside 1-65535, or
// --port or --no-browser without --preview fails with a text that names the fault.
Result<CommandLine> parseCommandLine(const std::vector<std::string>& args);

}  // namespace dx
