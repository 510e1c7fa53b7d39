// libFuzzer target: a Steam app manifest ("appmanifest_<id>.acf") from any bytes, under a line
// limit the input chooses. Reading it in pieces of any sizes finds the same install folder as
// reading it whole; the folder is a cleaned path, and a manifest holding only that folder's
// "installdir" line gives it back.
#include <string>

#include "installer/discovery/steam_files.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dx::fuzz::LineFile input(data, size);
    dx::LineReader whole = input.whole();
    const std::string folder = dx::steamManifestInstallDirLines(whole);
    dx::LineReader inPieces = input.inPieces();
    DX_FUZZ_CHECK(dx::steamManifestInstallDirLines(inPieces) == folder);
    if (folder.empty())
        return 0;
    DX_FUZZ_CHECK(dx::cleanPath(folder) == folder);
    // Written the way Steam writes it: a tab-indented key and value, backslashes doubled.
    if (folder.find('"') == std::string::npos && folder.find('\n') == std::string::npos) {
        std::string doubled;
        for (const char c : folder)
            doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
        const std::string manifest = "\t\"installdir\"\t\t\"" + doubled + "\"\n";
        dx::LineReader line = dx::LineReader::fromText(manifest, manifest.size());
        DX_FUZZ_CHECK(dx::steamManifestInstallDirLines(line) == folder);
    }
    return 0;
}
