/*
 * Collects game folders recorded by the Epic, GOG, Battle.net, Ubisoft and EA launchers. GOG,
 * Ubisoft and EA are read from the registry alone, through subkeyValues; Epic and Battle.net also
 * keep files under the program data folder, which are read whole and given to their own parsers. A
 * source that is missing adds nothing, and a file that fails is noted and passed over, so callers
 * get a plain list without errors. The list may hold repeats, and its folders are not checked for
 * existence here.
 */
#include "installer/discovery/store_readers.h"

#include <initializer_list>
#include <optional>
#include <unordered_set>

#include "common/utf.h"
#include "installer/discovery/battlenet_product_db.h"
#include "installer/discovery/epic_manifest.h"
#include "installer/discovery/unreadable_files.h"
#include "installer/platform/environment.h"
#include "installer/platform/file_read.h"
#include "installer/platform/folder_list.h"
#include "installer/platform/paths.h"
#include "installer/platform/registry.h"

namespace dx {
namespace {

// Tried in addition to %ProgramData%, so the files are still looked for in the usual place when
// the variable is empty or points elsewhere.
constexpr std::string_view kFixedProgramData = "C:\\ProgramData";

// `more` is taken by value, so its strings can be moved out without touching a list the caller
// still holds.
void append(std::vector<std::string>& to, std::vector<std::string> more) {
    for (std::string& item : more)
        to.push_back(std::move(item));
}

// readRegistrySubkeyValues under HKLM for each key in turn, concatenated.
std::vector<std::string> subkeyValues(std::initializer_list<std::string_view> keys,
                                      std::initializer_list<std::string_view> valueNames) {
    std::vector<std::string> folders;
    for (std::string_view key : keys)
        append(folders, readRegistrySubkeyValues(RegistryHive::localMachine, key, valueNames));
    return folders;
}

}  // namespace

std::vector<std::string> getEpicGamesPaths() {
    constexpr std::string_view kManifests = "Epic\\EpicGamesLauncher\\Data\\Manifests";
    std::vector<std::string> folders;
    // An empty variable is left out, because joining it would give a relative path that depends on
    // the current folder.
    if (const std::string programData = environmentVariable("ProgramData"); !programData.empty())
        folders.push_back(joinPath({programData, kManifests}));
    folders.push_back(joinPath({kFixedProgramData, kManifests}));
    for (std::string_view key : {"SOFTWARE\\Epic Games\\EpicGamesLauncher",
                                 "SOFTWARE\\WOW6432Node\\Epic Games\\EpicGamesLauncher"}) {
        const std::optional<RegistryKey> opened =
            RegistryKey::openForValues(RegistryHive::localMachine, key);
        if (!opened)
            continue;
        // The registry value names the launcher's data folder, so only "Manifests" is added to it,
        // unlike the longer path under program data.
        const std::optional<std::string> appData = opened->readText("AppDataPath");
        if (appData && !appData->empty())
            folders.push_back(joinPath({*appData, "Manifests"}));
    }

    std::vector<std::string> locations;
    // %ProgramData% is normally C:\ProgramData, so the first two folders are usually the same;
    // without this set each manifest would be read twice. It covers the manifest folders, not the
    // game locations found in them.
    std::unordered_set<std::string> seen;
    for (const std::string& folder : folders) {
        std::string cleaned = cleanPath(folder);
        if (seen.insert(cleaned).second)
            append(locations, parseEpicManifestsDir(cleaned));
    }
    return locations;
}

std::vector<std::string> parseEpicManifestsDir(std::string_view folder) {
    std::vector<std::string> locations;
    Result<std::vector<FolderEntry>> entries = listFolder(folder);
    if (!entries)
        return locations;
    for (const FolderEntry& entry : *entries) {
        // Manifests are chosen by extension in any letter case, and a folder whose name ends in
        // ".item" is not taken for one.
        if (entry.isDirectory || !lowerUtf8(entry.name).ends_with(".item"))
            continue;
        const std::string file = joinPath({folder, entry.name});
        Result<std::string> bytes = readWholeFile(file);
        if (!bytes) {
            noteUnreadableFile(file, bytes.error());
            continue;
        }
        // Three outcomes: a manifest that fails to parse is noted, one that parses to an empty
        // location is dropped silently, and the rest add their folder.
        Result<std::string> location = parseEpicManifest(*bytes);
        if (!location)
            noteUnreadableFile(file, location.error());
        else if (!location->empty())
            locations.push_back(std::move(*location));
    }
    return locations;
}

std::vector<std::string> getGOGPaths() {
    return subkeyValues({"SOFTWARE\\GOG.com\\Games", "SOFTWARE\\WOW6432Node\\GOG.com\\Games"},
                        {"path", "PATH", "workingDir"});
}

std::vector<std::string> getBattleNetPaths() {
    // The registry folders come first and are kept whether or not a product database can be read
    // afterwards.
    std::vector<std::string> folders = subkeyValues(
        {"SOFTWARE\\Blizzard Entertainment", "SOFTWARE\\WOW6432Node\\Blizzard Entertainment"},
        {"InstallPath"});
    constexpr std::string_view kProductDb = "Battle.net\\Agent\\product.db";
    std::vector<std::string> files;
    if (const std::string programData = environmentVariable("ProgramData"); !programData.empty())
        files.push_back(joinPath({programData, kProductDb}));
    files.push_back(joinPath({kFixedProgramData, kProductDb}));
    // The two files are alternatives, not a sum: the first that can be read ends the loop, even
    // when its parser finds no folder in it. The fixed path is tried only after the one from
    // %ProgramData% has failed or was left out.
    for (const std::string& file : files) {
        if (Result<std::string> bytes = readWholeFile(file)) {
            append(folders, parseBattleNetProductDb(*bytes));
            break;
        } else {
            noteUnreadableFile(file, bytes.error());
        }
    }
    return folders;
}

std::vector<std::string> getUbisoftPaths() {
    return subkeyValues({"SOFTWARE\\Ubisoft\\Launcher\\Installs",
                         "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs"},
                        {"InstallDir"});
}

std::vector<std::string> getEAPaths() {
    // Both the Origin and the EA Games keys are searched, each in its plain and its WOW6432Node
    // form, so folders recorded under either name are found. The results follow the order of the
    // keys.
    return subkeyValues(
        {"SOFTWARE\\Origin Games", "SOFTWARE\\WOW6432Node\\Origin Games",
         "SOFTWARE\\Electronic Arts\\EA Games", "SOFTWARE\\WOW6432Node\\Electronic Arts\\EA Games"},
        {"Install Dir", "dirs", "path"});
}

}  // namespace dx
