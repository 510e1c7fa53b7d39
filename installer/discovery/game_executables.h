// The game's executables in a folder: the test behind "this folder has the game", shared by
// discovery, the status check and the installation (Windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/profile/manifest.h"

namespace dx {

// The profile's executables (`executable`, then `alternateExecutables`) that exist as files in
// `folder`, cleaned, each path once (letter case ignored). For the "gta6-win64" profile a folder
// without them may name them through its mod launcher (gta6VuzazadLinkedExecutables).
std::vector<std::string> manifestExecutablePaths(const GameManifest& profile,
                                                 std::string_view folder);

// The first of manifestExecutablePaths, or join(folder, `executable`) when there is none.
std::string resolveManifestExecutable(const GameManifest& profile, std::string_view folder);

// The game executables that the mod launcher "vuzazad.exe" in `folder` starts: in the folder named
// by its "vuzazad.toml", else by %VUZAZAD_GAME_DIR%, else the executable named by the companion
// launcher's "%LOCALAPPDATA%\dedadada\launcher.ini". Nothing reached through a symbolic link is
// listed; any failure gives an empty list.
std::vector<std::string> gta6VuzazadLinkedExecutables(const GameManifest& profile,
                                                      std::string_view folder);

// The "game_dir" of a "vuzazad.toml"; empty when the file cannot be read or names none.
std::string parseVuzazadTomlGameDir(std::string_view file);
// The "game_exe" of a "launcher.ini" when it is drive-absolute; empty otherwise.
std::string parseDedadadaLauncherGameExe(std::string_view file);

// existsAsFile, counted: every file-status query of discovery goes through here or through the
// executable tests, so the benchmark can report how many were made.
bool probeFile(std::string_view path);

// How many file-status queries discovery has made in this process.
uint64_t discoveryProbeCount();

}  // namespace dx
