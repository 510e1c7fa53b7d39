/*
 * Finds Steam's folders by following a chain: registry values give the install folders, each
 * install's library list gives more libraries, and each library's app manifests give the game
 * folders. The candidates are built from text alone and are not checked for existence here. Files
 * that cannot be read are passed to noteUnreadableFile and skipped, so one damaged file does not
 * hide the other libraries.
 */
#include "installer/discovery/steam_library.h"

#include <optional>
#include <unordered_set>

#include "common/utf.h"
#include "installer/discovery/steam_files.h"
#include "installer/discovery/unreadable_files.h"
#include "installer/platform/file_read.h"
#include "installer/platform/folder_list.h"
#include "installer/platform/paths.h"
#include "installer/platform/registry.h"

namespace dx {
namespace {

// A key that cannot be opened and a value that cannot be read both come back as nullopt, so
// callers need one test only.
std::optional<std::string> registryText(RegistryHive hive, std::string_view key,
                                        std::string_view name) {
    const std::optional<RegistryKey> opened = RegistryKey::openForValues(hive, key);
    if (!opened)
        return std::nullopt;
    return opened->readText(name);
}

}  // namespace

Result<std::string> getSteamPath() {
    const std::optional<std::string> path =
        registryText(RegistryHive::currentUser, "Software\\Valve\\Steam", "SteamPath");
    if (!path)
        return fail(Error("Steam kayıt değeri bulunamadı: SteamPath"));
    return cleanPath(*path);
}

std::vector<std::string> getSteamLibraries() {
    std::vector<std::string> installs;
    // A cleaned empty value reads ".", which names no install folder.
    if (Result<std::string> steamPath = getSteamPath(); steamPath && *steamPath != ".")
        installs.push_back(*steamPath);
    for (std::string_view key : {"Software\\Valve\\Steam", "Software\\WOW6432Node\\Valve\\Steam"}) {
        const std::optional<std::string> path =
            registryText(RegistryHive::localMachine, key, "InstallPath");
        // Tested before cleaning, because a cleaned empty value would read "." and pass for a
        // folder.
        if (path && !path->empty())
            installs.push_back(cleanPath(*path));
    }

    std::vector<std::string> libraries;
    // Shared by installs and libraries, since a library list may name the install folder itself.
    // Texts are compared exactly, so two spellings that differ in letter case stay two entries.
    std::unordered_set<std::string> seen;
    for (const std::string& install : installs) {
        // An install already listed, also as a library of an earlier install, is passed over
        // together with its own library file.
        if (!seen.insert(install).second)
            continue;
        // Listed before its library file is read, so the install remains a library even when that
        // file is missing or damaged.
        libraries.push_back(install);
        const std::string file = joinPath({install, "steamapps", "libraryfolders.vdf"});
        Result<std::vector<std::string>> found = parseSteamLibraries(file);
        if (!found) {
            noteUnreadableFile(file, found.error());
            continue;
        }
        for (std::string& library : *found) {
            if (seen.insert(library).second)
                libraries.push_back(std::move(library));
        }
    }
    return libraries;
}

Result<std::vector<std::string>> parseSteamLibraries(std::string_view file) {
    Result<LineReader> lines = openLineReader(file);
    if (!lines)
        return fail(std::move(lines.error()));
    return parseSteamLibraryLines(*lines);
}

std::vector<std::string> getSteamRoots() {
    std::vector<std::string> roots;
    for (const std::string& library : getSteamLibraries())
        roots.push_back(joinPath({library, "steamapps", "common"}));
    return roots;
}

std::vector<std::string> getSteamAppCandidates() {
    std::vector<std::string> candidates;
    for (const std::string& library : getSteamLibraries()) {
        const std::string steamapps = joinPath({library, "steamapps"});
        for (const std::string& name : parseSteamAppManifests(steamapps))
            candidates.push_back(joinPath({steamapps, "common", name}));
    }
    return candidates;
}

std::vector<std::string> parseSteamAppManifests(std::string_view steamapps) {
    std::vector<std::string> names;
    Result<std::vector<FolderEntry>> entries = listFolder(steamapps);
    // A library without a readable "steamapps" folder simply has no apps; this is not reported as
    // an error.
    if (!entries)
        return names;
    for (const FolderEntry& entry : *entries) {
        // The lowered name serves the pattern test only; the file is opened under the name the
        // folder listing gave.
        const std::string lower = lowerUtf8(entry.name);
        if (entry.isDirectory || !lower.starts_with("appmanifest_") || !lower.ends_with(".acf"))
            continue;
        std::string name = steamManifestInstallDir(joinPath({steamapps, entry.name}));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

std::string steamManifestInstallDir(std::string_view manifestFile) {
    Result<LineReader> lines = openLineReader(manifestFile);
    // An empty name is the answer both for an unreadable manifest and for one without an install
    // folder, so callers skip the two alike.
    if (!lines) {
        noteUnreadableFile(manifestFile, lines.error());
        return {};
    }
    return steamManifestInstallDirLines(*lines);
}

}  // namespace dx
