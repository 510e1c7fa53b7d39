// Finding the game root: the match rule that decides whether a folder is the game root (or lies
// next to it), and the search that tries the stores' records and then well-known folders on every
// fixed drive (Windows). Discovery only reads and never fails: what it cannot read it skips.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/discovery/unreadable_files.h"
#include "installer/profile/manifest.h"

namespace dx {

// The game root for `folder`, or empty: the folder itself when its `installSubdir` holds the game;
// its parent when the folder is that sub-folder; the folder itself when it holds the executables
// directly; its "Content" sub-folder when the folder is an Xbox PC package root.
std::string checkCandidateGameDir(const GameManifest& profile, std::string_view folder);

// checkCandidateGameDir, and for a profile that needs a particular Xbox package version, the
// folder must also be an Xbox PC install of that version.
std::string checkDetectedGameDir(const GameManifest& profile, std::string_view folder);

// What one store's records gave: the folders it names and the first of them that holds the game.
struct StoreDiscovery {
    std::string_view store;  // "steam", "epic", "gog", "battlenet", "ubisoft", "ea", "uninstall"
    std::vector<std::string> candidates;
    std::string gameRoot;                    // empty when none of the candidates holds the game
    std::vector<UnreadableFile> unreadable;  // the store's files that are there but do not read
};

// Every store's records in the fixed order of the search, each checked on its own (the search
// stops at the first store that finds the game; this does not). Each result is also written to
// the installer's log.
std::vector<StoreDiscovery> discoverPerStore(const GameManifest& profile);

// The game root found first: the stores' records in a fixed order, then the profile's folder names
// under the Steam libraries, next to every store record, and under the fixed drives' well-known
// folders. Empty when the game is nowhere.
std::string DetectGamePath(const GameManifest& profile);

// The first join(root, name), for the roots in order and the profile's folder names in order,
// that passes checkDetectedGameDir; one level deep, nothing walked.
std::string findGameInRoots(const GameManifest& profile, const std::vector<std::string>& roots);

// The 25 well-known game folders of every fixed drive, drives A to Z in order.
std::vector<std::string> getFixedDriveRoots();

// The install folder of the profile's Steam app in the first Steam library whose app manifest
// names a folder that the match rule takes as it is.
std::string detectSteamGame(const GameManifest& profile);

// The automatic search behind the page's "DetectGame": in a dual-store build (`steam` set) the
// Steam profile's folder in the Steam libraries when there is one, else DetectGamePath(manifest).
std::string detectGameRoot(const GameManifest& manifest, const GameManifest* steam);

}  // namespace dx
