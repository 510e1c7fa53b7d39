// libFuzzer target: the two mod-launcher settings files ("vuzazad.toml", "launcher.ini") from any
// bytes. The game executable a "launcher.ini" names is drive-absolute; the folder a "vuzazad.toml"
// names is trimmed, and a file holding only that folder as a literal string gives it back.
#include <string>

#include "installer/discovery/mod_launcher_config.h"
#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view content = dx::fuzz::text(data, size);

    const std::string executable = dx::parseDedadadaLauncherText(content);
    DX_FUZZ_CHECK(executable.empty() || dx::isDriveAbsolutePath(executable));

    const std::string folder = dx::parseVuzazadTomlText(content);
    DX_FUZZ_CHECK(dx::trimBlanks(folder) == folder);
    if (!folder.empty() && folder.find_first_of("'\n") == std::string::npos) {
        const std::string toml = "[paths]\ngame_dir = '" + folder + "'\n";
        DX_FUZZ_CHECK(dx::parseVuzazadTomlText(toml) == folder);
    }
    return 0;
}
