// A hand-made profile of the game with the fields that discovery and launch read, for tests that
// must not depend on the release data the installer is built with.
#pragma once

#include <string_view>

#include "installer/profile/manifest.h"

namespace dx::test {

inline constexpr std::string_view kMw19AppUserModelId =
    "38985CA0.CODMW2019PCMSGame_5bkah9njm3e9g!Ship";

inline GameManifest mw19Profile() {
    GameManifest profile;
    profile.id = "steam-2000950";
    profile.title = "Call of Duty: Modern Warfare";
    profile.executable = "ModernWarfare.exe";
    profile.launchExecutable = "ModernWarfare.exe";
    profile.installSubdir = ".";
    profile.steamAppId = 2000950;
    profile.gameFolderNames = {"Call of Duty Modern Warfare", "Call of Duty Modern Warfare (2019)",
                               "Call of Duty - Modern Warfare"};
    profile.steamAppFolders = {"Call of Duty HQ"};
    profile.xboxAppUserModelId = std::string(kMw19AppUserModelId);
    return profile;
}

}  // namespace dx::test
