// Starting the game from its root folder: through the Xbox app entry for an Xbox PC install,
// through the Steam client for a copy in a Steam library, or by running the launch executable (or
// launch script) directly (Windows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// A process to start: the program, its arguments and its working folder (the absolute, cleaned
// game root).
struct LaunchCommand {
    std::string program;
    std::vector<std::string> arguments;
    std::string workingFolder;

    bool operator==(const LaunchCommand&) const = default;
};

// The command that runs the game in `folder`: the profile's launch script through "cmd.exe" when
// the script exists, the "Dedadada.exe" of the "gta6-win64" profile when present, else the launch
// executable. The script and the executable are relative to the game root itself.
Result<LaunchCommand> gameLaunchCommand(const GameManifest& profile, std::string_view folder);

// How a store starts the game in `folder`: "shell:AppsFolder\<id>" for an Xbox PC install of the
// profile's package, the Steam address for a copy in a Steam library, empty when the command is to
// be started directly. Fails for an Xbox configuration that cannot be read, is of another package
// or of another package version, and for a profile that needs an Xbox install when there is none.
Result<std::string> gamePlatformLaunchTarget(const GameManifest& profile, std::string_view folder);

// "steam://rungameid/<id>" when `folder` is the install folder that the library's manifest of the
// app names (letter case ignored); empty otherwise.
std::string steamGameLaunchURL(uint32_t appId, std::string_view folder);

// What the launch does to the system; the tests give their own.
class GameStarter {
  public:
    virtual ~GameStarter() = default;
    virtual Status start(const LaunchCommand& command) const = 0;
    virtual Status open(const std::string& target) const = 0;
};

// Starts processes and asks the Windows shell to open texts.
const GameStarter& systemGameStarter();

// Builds the launch command (so the executable must be there even when a store starts the game),
// then opens the store target, or starts the command when there is none.
Status LaunchGameExecutable(const GameManifest& profile, std::string_view folder,
                            const GameStarter& starter = systemGameStarter());

// Starts `command` without waiting for it and without keeping its handles. A program given
// without a folder ("cmd.exe") is taken from the system folder, never from the current folder.
Status startLaunchCommand(const LaunchCommand& command);

// Asks the shell to open `target` (a web address, a "steam:" address, a "shell:AppsFolder\"
// entry) with its registered handler. A text holding a NUL character fails before the shell is
// asked.
Status openExternalURL(std::string_view target);

}  // namespace dx
