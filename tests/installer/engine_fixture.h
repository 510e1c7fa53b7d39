// What the install, removal and status tests work on: the profile the built installer carries, and
// a game folder holding the stand-in game and a stand-in of the game's own video library.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "installer/bundle.h"
#include "installer/manifest.h"

namespace dx::test {

// The files carried by the built installer (read from its resources).
std::shared_ptr<const Bundle> builtBundle();

// The profile carried by the built installer, with its payloads (loaded once per process).
const GameManifest& builtProfile();

// Built files the tests place into game folders (their bytes).
const std::string& supportedGameBytes();    // the stand-in game build the profile accepts
const std::string& unsupportedGameBytes();  // another stand-in game build
const std::string& originalVideoLibrary();  // the stand-in of the game's own bink2w64.dll

// Fills `folder` with a fresh game: "ModernWarfare.exe" (the supported build unless `game` is
// given) and the game's own "bink2w64.dll".
void placeGame(const std::filesystem::path& folder, std::string_view game = {});

// Every file below `folder` (relative path with "/" -> bytes); folders appear with a trailing "/".
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshot(const std::filesystem::path& folder);

// Bytes of a file, or nullopt-like empty marker "<missing>" when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);
inline constexpr std::string_view kMissing = "<missing>";

}  // namespace dx::test
