// libFuzzer target: the folder named by a store launcher's registry value (GOG "path",
// Battle.net "InstallPath", Ubisoft "InstallDir", EA "Install Dir"...) from any text. A folder
// found is a cleaned path with "\" separators, never "."; a value that names none gives an empty
// text.
#include <string>

#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view value = dx::fuzz::text(data, size);
    const std::string folder = dx::storeFolderText(value);
    if (folder.empty()) {
        const std::string_view stripped = dx::stripQuotesAndBlanks(value);
        DX_FUZZ_CHECK(stripped.empty() || dx::cleanPath(stripped) == ".");
        return 0;
    }
    DX_FUZZ_CHECK(folder != ".");
    DX_FUZZ_CHECK(folder.find('/') == std::string::npos);
    DX_FUZZ_CHECK(dx::cleanPath(folder) == folder);
    // The same value written with quotes around it, as installers often write paths, names the
    // same folder.
    const std::string quoted = "\"" + std::string(dx::trimBlanks(value)) + "\"";
    DX_FUZZ_CHECK(dx::storeFolderText(quoted) == folder);
    return 0;
}
