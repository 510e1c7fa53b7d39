// Install folders of the Windows uninstall records that belong to the game (Windows).
#pragma once

#include <string>
#include <vector>

#include "installer/profile/manifest.h"

namespace dx {

// The locations of the uninstall records (HKLM plain and WOW6432Node, then HKCU) whose display
// name or key name contains one of the profile's search terms (title, folder names, Steam folder
// names; lower-cased), or whose location's last element equals one ignoring letter case. A record
// without "InstallLocation" is located by the folder of its "DisplayIcon" executable.
std::vector<std::string> findInUninstallRegistry(const GameManifest& profile);

}  // namespace dx
