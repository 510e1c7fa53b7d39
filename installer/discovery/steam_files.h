// Readers of Steam's key-value text files: the library list "libraryfolders.vdf" and the app
// manifests "appmanifest_<id>.acf". Only single lines are looked at, never the nesting.
#pragma once

#include <string>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/platform/line_reader.h"

namespace dx {

// Library folders named by lines that begin with the quoted key "path" (letter case matters):
// the text inside the second pair of quotes, doubled backslashes made single, cleaned. A read
// error (a line over the limit included) fails the whole file, so no path read before it is used.
Result<std::vector<std::string>> parseSteamLibraryLines(LineReader& lines);

// The value of the first line "installdir" (quoted, letter case matters) with a non-empty quoted
// value, doubled backslashes made single, cleaned; empty when there is none or the reading stops
// before one is found.
std::string steamManifestInstallDirLines(LineReader& lines);

}  // namespace dx
