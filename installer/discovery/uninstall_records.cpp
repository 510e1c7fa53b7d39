/*
 * Lists the install folders that Windows uninstall records give for the game. The profile is
 * turned into lower-cased search terms once, then the subkeys of three registry roots are opened
 * one by one, located and compared with those terms. Locating comes before matching because the
 * folder's own name takes part in the match. A root or record that cannot be opened is skipped, so
 * the result may be empty but the search never fails.
 */
#include "installer/discovery/uninstall_records.h"

#include <optional>
#include <string_view>
#include <utility>

#include "common/utf.h"
#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"
#include "installer/platform/registry.h"

namespace dx {
namespace {

std::vector<std::string> searchTerms(const GameManifest& profile) {
    std::vector<std::string> terms;
    const auto add = [&](std::string_view term) {
        // Empty terms must be dropped: find("") succeeds at position 0 of any text, so one blank
        // folder name in the profile would make every located record match.
        term = trimBlanks(term);
        if (!term.empty())
            terms.push_back(lowerUtf8(term));
    };
    add(profile.title);
    for (const std::string& name : profile.gameFolderNames)
        add(name);
    for (const std::string& name : profile.steamAppFolders)
        add(name);
    return terms;
}

// The folder a record names: "InstallLocation", else the folder of the "DisplayIcon" file (the
// text before its first comma, which gives the icon index).
std::string recordLocation(const RegistryKey& key) {
    const std::string install = key.readText("InstallLocation").value_or("");
    std::string_view location = stripQuotesAndBlanks(install);
    // A value made up only of quotes and blanks counts as missing, so the icon is tried next.
    if (!location.empty())
        return std::string(location);
    const std::string icon = key.readText("DisplayIcon").value_or("");
    if (icon.empty())
        return {};
    // For example, "C:\Games\X\x.exe",0 is cut to the quoted path, loses its quotes and gives
    // C:\Games\X. Without a comma, find returns npos and the whole value is taken.
    const std::string_view file =
        stripQuotesAndBlanks(std::string_view(icon).substr(0, icon.find(',')));
    if (file.empty())
        return {};
    return parentPath(file);
}

bool matches(const std::vector<std::string>& terms, std::string_view displayName,
             std::string_view subkey, std::string_view location) {
    const std::string name = lowerUtf8(displayName);
    const std::string key = lowerUtf8(subkey);
    const std::string base = lowerUtf8(basePath(location));
    for (const std::string& term : terms) {
        // Names match on a part, the folder only as a whole: the term "halo" matches the display
        // name "Halo Demo" but not the folder "halo tools".
        if (name.find(term) != std::string::npos || key.find(term) != std::string::npos ||
            base == term)
            return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> findInUninstallRegistry(const GameManifest& profile) {
    const std::vector<std::string> terms = searchTerms(profile);
    constexpr std::pair<RegistryHive, std::string_view> kRoots[] = {
        {RegistryHive::localMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {RegistryHive::localMachine,
         "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
        {RegistryHive::currentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    };
    std::vector<std::string> folders;
    for (const auto& [hive, path] : kRoots) {
        const std::optional<RegistryKey> root = RegistryKey::openForListing(hive, path);
        if (!root)
            continue;
        const std::optional<std::vector<std::string>> subkeys = root->subkeyNames();
        if (!subkeys)
            continue;
        for (const std::string& subkey : *subkeys) {
            const std::optional<RegistryKey> record =
                RegistryKey::openForValues(hive, std::string(path) + "\\" + subkey);
            if (!record)
                continue;
            const std::string location = recordLocation(*record);
            if (location.empty() ||
                !matches(terms, record->readText("DisplayName").value_or(""), subkey, location))
                continue;
            std::string folder = cleanPath(location);
            if (folder != ".")
                folders.push_back(std::move(folder));
        }
    }
    return folders;
}

}  // namespace dx
