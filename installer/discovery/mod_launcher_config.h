// Readers of the two mod-launcher settings files that name where the game really lives, for a
// game folder that holds a mod launcher instead of the game's own executable: the launcher's
// TOML-like "vuzazad.toml" and the companion launcher's "launcher.ini".
#pragma once

#include <string>
#include <string_view>

namespace dx {

// The "game_dir" value (key in any letter case) of the file's top part or of its "[paths]"
// section, as a single- or double-quoted string; empty when there is none.
std::string parseVuzazadTomlText(std::string_view content);

// The first "game_exe" value (key in any letter case), unquoted, when it is a drive-absolute
// path (doubled backslashes made single); empty otherwise, also when a later line would have one.
std::string parseDedadadaLauncherText(std::string_view content);

}  // namespace dx
