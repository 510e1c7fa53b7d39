// Taking the patch out of a game folder again (Windows), from its install record alone: every file
// the record lists as installed is restored from the backup folder or deleted, then the record and
// the backups go. A completed install and one that stopped half way are removed the same way, and
// a removal that stopped half way can simply be run again.
#pragma once

#include <string_view>

#include "installer/engine/install_state.h"
#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// Removes `profile`'s patch from the game folder under `root`. Progress goes from 0 to M + 1 for M
// installed entries.
Status uninstallPatch(const GameManifest& profile, std::string_view root,
                      const ProgressCallback& progress);

// Profile "gta6-win64": deletes the mod launcher's copy of the loader. Nothing for other profiles.
Status removeGTA6VuzazadMod(const GameManifest& profile);

}  // namespace dx
