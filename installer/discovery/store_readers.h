// Install folders kept by the Epic, GOG, Battle.net, Ubisoft and EA / Origin launchers (Windows).
// Every reader returns what it could read; whatever it cannot open, list or parse adds nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dx {

// Install locations of the Epic launcher's ".item" manifests: in %ProgramData%, in the fixed
// "C:\ProgramData" folder, and in the launcher's "AppDataPath" (plain and WOW6432Node key); each
// manifest folder read once.
std::vector<std::string> getEpicGamesPaths();

// Install locations of the ".item" files (extension in any letter case; folders skipped) of one
// manifest folder, in name order.
std::vector<std::string> parseEpicManifestsDir(std::string_view folder);

std::vector<std::string> getGOGPaths();

// Registry install paths, then the paths of the first readable product database (in
// %ProgramData%, else the fixed "C:\ProgramData" one).
std::vector<std::string> getBattleNetPaths();

std::vector<std::string> getUbisoftPaths();
std::vector<std::string> getEAPaths();

}  // namespace dx
