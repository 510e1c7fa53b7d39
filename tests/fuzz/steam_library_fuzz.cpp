// libFuzzer target: Steam's library list ("libraryfolders.vdf") from any bytes, under a line limit
// the input chooses. Reading the file in pieces of any sizes finds what reading it whole finds
// (or fails the same way), and every library folder is a cleaned path.
#include <string>
#include <vector>

#include "installer/discovery/steam_files.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dx::fuzz::LineFile input(data, size);
    dx::LineReader whole = input.whole();
    const dx::Result<std::vector<std::string>> libraries = dx::parseSteamLibraryLines(whole);
    dx::LineReader inPieces = input.inPieces();
    const dx::Result<std::vector<std::string>> again = dx::parseSteamLibraryLines(inPieces);
    DX_FUZZ_CHECK(libraries.has_value() == again.has_value());
    if (!libraries)
        return 0;
    DX_FUZZ_CHECK(*libraries == *again);
    for (const std::string& library : *libraries)
        DX_FUZZ_CHECK(dx::cleanPath(library) == library);
    return 0;
}
