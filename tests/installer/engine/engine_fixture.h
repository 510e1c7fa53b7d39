// What the install, removal and status tests work on: the profile the built installer carries, and
// a game folder holding the stand-in game and a stand-in of the game's own video library.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "installer/profile/bundle.h"
#include "installer/profile/manifest.h"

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

// Fills `folder` with a game that an earlier patch generation patched: its loader in place of
// "bink2w64.dll", the game's own copy beside it as "bink2w64_mwi_original.dll", its record
// ".ziz-install.json" (gameId "cod_mw19", version "v0.9", both files installed, no backups) and an
// empty ".ziz-backup" folder.
void placeEarlierGeneration(const std::filesystem::path& folder);
inline constexpr std::string_view kEarlierRecord =
    R"({"gameId": "cod_mw19", "version": "v0.9",
        "installed": ["bink2w64.dll", "bink2w64_mwi_original.dll"], "backups": []})";

// Every file below `folder`: relative path with "/" -> contentOf(its bytes); folders appear with a
// trailing "/" and no content.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot snapshot(const std::filesystem::path& folder);

// A file's bytes as a snapshot shows them: size and SHA-256, short enough for a failure message.
std::string contentOf(std::string_view bytes);

// The snapshot of a game folder holding the game's own files only, and the lock file that every
// install or removal leaves.
FolderSnapshot gameOnlySnapshot();

// `text` with its ASCII letters in capitals, as some profiles and records write digests.
std::string upperCase(std::string text);

// Bytes of a file, or nullopt-like empty marker "<missing>" when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);
inline constexpr std::string_view kMissing = "<missing>";

}  // namespace dx::test
