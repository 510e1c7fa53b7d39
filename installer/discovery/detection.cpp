/*
 * Searches for the game's root folder by gathering candidate folders and putting each through one
 * match rule. checkCandidateGameDir is that rule, and checkDetectedGameDir adds the Xbox package
 * condition on top. DetectGamePath first walks the store readers in table order and returns at the
 * first hit; only when all miss does it build a list of parent folders and try the profile's
 * folder names in them. detectGameRoot puts the Steam-only search in front when a Steam profile is
 * given. An empty string means "not found" throughout.
 */
#include "installer/discovery/detection.h"

#include <windows.h>

#include <array>
#include <unordered_set>

#include "common/utf.h"
#include "installer/discovery/game_executables.h"
#include "installer/discovery/launch.h"
#include "installer/discovery/steam_library.h"
#include "installer/discovery/store_readers.h"
#include "installer/discovery/uninstall_records.h"
#include "installer/platform/installer_log.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

// Relative to a drive root; getFixedDriveRoots puts each drive letter in front and keeps this
// order, so earlier entries are tried first.
constexpr std::array<std::string_view, 24> kDriveFolders = {
    "Games",
    "Oyunlar",
    "Program Files",
    "Program Files (x86)",
    "Program Files\\Epic Games",
    "Program Files (x86)\\Epic Games",
    "Program Files\\GOG Galaxy\\Games",
    "Program Files (x86)\\GOG Galaxy\\Games",
    "Program Files (x86)\\Battle.net",
    "Program Files\\Battle.net",
    "Program Files\\EA Games",
    "Program Files (x86)\\Origin Games",
    "Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games",
    "Program Files\\Ubisoft\\Ubisoft Game Launcher\\games",
    "Epic Games",
    "GOG Games",
    "XboxGames",
    "Battle.net",
    "Battle.net Games",
    "EA Games",
    "Origin Games",
    "Ubisoft Games",
    "SteamLibrary\\steamapps\\common",
    "Steam\\steamapps\\common",
};

// One existing executable is enough; it may also come from the linked-launcher fallback inside
// manifestExecutablePaths.
bool hasGame(const GameManifest& profile, std::string_view folder) {
    return !manifestExecutablePaths(profile, folder).empty();
}

void append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (std::string& item : more)
        to.push_back(std::move(item));
}

}  // namespace

std::string checkCandidateGameDir(const GameManifest& profile, std::string_view folder) {
    if (folder.empty())
        return {};
    const std::string root = cleanPath(folder);
    const std::string_view subdir = profile.installSubdir;
    // The sub-folder layout is tested first, so the answer is the root above it and not the folder
    // with the executables.
    if (hasGame(profile, joinPath({root, subdir})))
        return root;
    // Handles a folder picked one level too deep: with sub-folder "bin", "D:\X\bin" gives "D:\X".
    // This must come before the direct test below, which would accept "D:\X\bin" itself and return
    // the wrong level. The names are compared without regard to letter case.
    if (!subdir.empty() && equalFold(basePath(root), basePath(subdir))) {
        std::string parent = parentPath(root);
        // A path that is its own parent has nothing above it to try.
        if (parent != root && hasGame(profile, joinPath({parent, subdir})))
            return parent;
    }
    if (hasGame(profile, root))
        return root;
    std::string content = joinPath({root, "Content"});
    // The config file must be there as well, so an ordinary folder named "Content" is not taken
    // for a package.
    if (probeFile(joinPath({content, "MicrosoftGame.config"})) &&
        hasGame(profile, joinPath({content, subdir})))
        return content;
    return {};
}

std::string checkDetectedGameDir(const GameManifest& profile, std::string_view folder) {
    std::string root = checkCandidateGameDir(profile, folder);
    if (root.empty() || profile.xboxPackageVersion.empty())
        return root;
    // For such a profile the root counts only when a launch target is found for it; otherwise a
    // folder that matched is still reported as not found.
    return gamePlatformLaunchTarget(profile, root) ? root : std::string();
}

namespace {

// The stores whose records the search reads, in its order.
struct StoreReader {
    std::string_view store;
    // A plain function pointer, so the lambdas in the table must not capture. All take the profile
    // although only the uninstall search uses it.
    std::vector<std::string> (*read)(const GameManifest& profile);
};
// The order decides which install wins when several stores have the game.
const StoreReader kStoreReaders[] = {
    {"steam", [](const GameManifest&) { return getSteamAppCandidates(); }},
    {"epic", [](const GameManifest&) { return getEpicGamesPaths(); }},
    {"gog", [](const GameManifest&) { return getGOGPaths(); }},
    {"battlenet", [](const GameManifest&) { return getBattleNetPaths(); }},
    {"ubisoft", [](const GameManifest&) { return getUbisoftPaths(); }},
    {"ea", [](const GameManifest&) { return getEAPaths(); }},
    {"uninstall", [](const GameManifest& profile) { return findInUninstallRegistry(profile); }},
};

// Reads one store's records and checks its folders in order until one holds the game; folders
// already in `seen` are passed over. The result goes to the installer's log.
StoreDiscovery readStore(const StoreReader& reader, const GameManifest& profile,
                         std::unordered_set<std::string>& seen) {
    // Constructed before the records are read and asked for its files only afterwards. The reader
    // gets no reference to it, so keep this order.
    UnreadableFiles unreadable;
    StoreDiscovery result{reader.store, reader.read(profile), {}, {}};
    result.unreadable = unreadable.files();
    for (const std::string& candidate : result.candidates) {
        std::string cleaned = cleanPath(candidate);
        // The folder is marked as seen before it is checked, so one that fails is not probed again
        // by a later store sharing the set.
        if (cleaned.empty() || !seen.insert(cleaned).second)
            continue;
        // The loop stops at the first match, but `candidates` still lists every folder the store
        // named.
        if (std::string root = checkDetectedGameDir(profile, cleaned); !root.empty()) {
            result.gameRoot = std::move(root);
            break;
        }
    }
    std::string detail = format("store=%s candidates=%d", {result.store, result.candidates.size()});
    detail += result.gameRoot.empty() ? " result=not_found"
                                      : " result=found root=" + quote(result.gameRoot);
    for (const UnreadableFile& file : result.unreadable)
        detail += " unreadable=" + quote(file.file) + " why=" + quote(file.why);
    logEvent("discovery_store", detail);
    return result;
}

}  // namespace

std::vector<StoreDiscovery> discoverPerStore(const GameManifest& profile) {
    std::vector<StoreDiscovery> results;
    for (const StoreReader& reader : kStoreReaders) {
        // A fresh set lets a folder named by two stores be checked and reported for both.
        std::unordered_set<std::string> seen;  // each store on its own
        results.push_back(readStore(reader, profile, seen));
    }
    return results;
}

std::string DetectGamePath(const GameManifest& profile) {
    // Phase 1: every store's own records, in a fixed order.
    std::vector<std::string> candidates;
    // Shared by all stores here, unlike in discoverPerStore: the check depends on the profile and
    // the folder, not on the store, so a second look would give the same answer.
    std::unordered_set<std::string> seen;
    for (const StoreReader& reader : kStoreReaders) {
        StoreDiscovery result = readStore(reader, profile, seen);
        if (!result.gameRoot.empty())
            return result.gameRoot;
        // The folders failed as game roots but are kept, because their parents are search places
        // in phase 2.
        append(candidates, std::move(result.candidates));
    }

    // Phase 2: the profile's folder names under the Steam libraries, beside every record, and in
    // the well-known folders of the fixed drives.
    std::vector<std::string> roots = getSteamRoots();
    for (const std::string& candidate : candidates) {
        // A record "D:\Games\Other" adds "D:\Games", where the profile's own folder names are then
        // tried. A record without a real parent adds nothing.
        std::string parent = parentPath(candidate);
        if (parent != candidate && parent != ".")
            roots.push_back(std::move(parent));
    }
    append(roots, getFixedDriveRoots());
    // The first occurrence of a root is kept, so Steam roots stay ahead of record parents and
    // those ahead of the drive folders.
    std::vector<std::string> unique;
    std::unordered_set<std::string> seenRoots;
    for (const std::string& root : roots) {
        std::string cleaned = cleanPath(root);
        if (!cleaned.empty() && seenRoots.insert(cleaned).second)
            unique.push_back(std::move(cleaned));
    }
    std::string found = findGameInRoots(profile, unique);
    logEvent("discovery_folders",
             format("roots=%d result=%s", {unique.size(), found.empty() ? "not_found" : "found"}) +
                 (found.empty() ? std::string() : " root=" + quote(found)));
    return found;
}

std::string findGameInRoots(const GameManifest& profile, const std::vector<std::string>& roots) {
    // The views point into the profile's strings, which outlive this call.
    std::vector<std::string_view> names(profile.gameFolderNames.begin(),
                                        profile.gameFolderNames.end());
    names.insert(names.end(), profile.steamAppFolders.begin(), profile.steamAppFolders.end());
    // Roots form the outer loop: the last name under the first root wins over the first name under
    // the second.
    for (const std::string& root : roots) {
        for (std::string_view name : names) {
            if (std::string found = checkDetectedGameDir(profile, joinPath({root, name}));
                !found.empty())
                return found;
        }
    }
    return {};
}

std::vector<std::string> getFixedDriveRoots() {
    std::vector<std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string drive = std::string(1, letter) + ":\\";
        // Removable, network and absent drives report another type and are passed over.
        if (GetDriveTypeW(toWide(drive).c_str()) != DRIVE_FIXED)
            continue;
        for (std::string_view folder : kDriveFolders)
            roots.push_back(drive + std::string(folder));
        // The bare drive comes after its named folders, so a game directly under "D:\" is found
        // last on that drive.
        roots.push_back(drive);
    }
    return roots;
}

std::string detectSteamGame(const GameManifest& profile) {
    const std::string manifest = "appmanifest_" + std::to_string(profile.steamAppId) + ".acf";
    for (const std::string& library : getSteamLibraries()) {
        const std::string name =
            steamManifestInstallDir(joinPath({library, "steamapps", manifest}));
        // The name is read from a file, so it is joined only when isLocalPath accepts it;
        // otherwise the next library is tried.
        if (!isLocalPath(name))
            continue;
        const std::string folder = joinPath({library, "steamapps", "common", name});
        // The rule may also answer with the parent or the "Content" sub-folder. Requiring the same
        // text back accepts only the folder that the app manifest names.
        if (checkCandidateGameDir(profile, folder) == folder)
            return folder;
    }
    return {};
}

std::string detectGameRoot(const GameManifest& manifest, const GameManifest* steam) {
    if (steam != nullptr) {
        if (std::string folder = detectSteamGame(*steam); !folder.empty())
            return folder;
    }
    // The fallback searches with `manifest`, not with the Steam profile.
    return DetectGamePath(manifest);
}

}  // namespace dx
