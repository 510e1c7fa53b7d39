// Steam's install folders, library folders and installed apps, read from the registry and from
// the files in each library's "steamapps" folder (Windows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"

namespace dx {

// HKCU "Software\Valve\Steam" value "SteamPath", cleaned; an error when the key or value is
// missing.
Result<std::string> getSteamPath();

// Steam install folders (HKCU "SteamPath", then HKLM "InstallPath" in the plain and the
// WOW6432Node key) followed by the library folders of each one's "libraryfolders.vdf", in order of
// first appearance, each text listed once.
std::vector<std::string> getSteamLibraries();

// The library folders of one "libraryfolders.vdf"; an error when the file cannot be opened or read
// to its end.
Result<std::vector<std::string>> parseSteamLibraries(std::string_view file);

// join(library, "steamapps", "common") for every library.
std::vector<std::string> getSteamRoots();

// The install folder of every app of every library.
std::vector<std::string> getSteamAppCandidates();

// The install folder names of the app manifests ("appmanifest_*.acf", any letter case) in the
// "steamapps" folder `steamapps`, in name order.
std::vector<std::string> parseSteamAppManifests(std::string_view steamapps);

// The install folder name of one app manifest; empty when it has none or cannot be read.
std::string steamManifestInstallDir(std::string_view manifestFile);

}  // namespace dx
