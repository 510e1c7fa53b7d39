// Which bytes can be the game's own copy of a file the patch replaces (Windows). The install takes
// the game's copy from the backup folder or the game folder only when it passes this check, and
// the removal and the status check refuse a backup that fails it: an empty file, or one of the
// patch's own files, left behind by a damaged earlier install or another tool, is never the game's.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// The bytes of every payload the profile carries; one that cannot be read is left out. The views
// point into the profile's payload store.
std::vector<std::string_view> payloadContents(const GameManifest& profile);

// False when `bytes` is empty or equals one of `patchContents`.
bool canBeGameOwnCopy(std::string_view bytes, std::span<const std::string_view> patchContents);

// Fails when the backup of a file the patch replaced (a profile file with a backup rule whose
// target `installed` lists) exists in `backupDir` but cannot be the game's own copy, compared
// with every payload of the profile: a patchFailure "Özgün oyun dosyasının yedeği bozuk. Oyunun
// dosyalarını mağaza uygulamasından doğrulayın, ardından yamayı yeniden kurun." whose cause names
// the target. A backup that is missing or cannot be read passes; restoring it reports that.
Status checkOriginalBackups(const GameManifest& profile, std::string_view backupDir,
                            const std::vector<std::string>& installed);

}  // namespace dx
