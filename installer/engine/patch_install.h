// Putting the patch into a game folder (Windows): a first install, a repair and an update are the
// same operation. Every patch file and every copy of a game file is verified in memory before the
// game folder changes; the game's own copy of each replaced file is saved first; a pending record
// that lists everything the install may change is written before the first game file is, so an
// interrupted install can always be completed or removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/install_state.h"
#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

// Game files are read whole; the largest the patch replaces are far below this.
inline constexpr uint64_t kMaxGameFileBytes = uint64_t{1} << 30;

// Installs `profile`'s files into the game folder under `root`. `backupOriginals` must be set for
// any game file to be replaced; `writeRecord` must be set. The third flag has no effect. Progress
// goes from 0 to 3N + 2 for N profile files.
Status installPatch(const GameManifest& profile, std::string_view root, bool backupOriginals,
                    bool unused, bool writeRecord, const ProgressCallback& progress);

// The verified content that `file` puts at its target: its payload, or for a game copy the
// verified game file it copies.
Result<std::string> readPatchSource(const GameManifest& profile, std::string_view gameDir,
                                    std::string_view backupDir, const PatchFile& file);

// The game's own copy of `file`'s target: the backup, else the game's file when the patch has not
// replaced it or the record's digest of what it placed no longer matches it, else the copy an
// earlier patch generation recorded; never an empty file or one equal to a `patchContents` entry.
Result<std::string> readOriginalBackup(std::string_view gameDir, std::string_view backupDir,
                                       const InstallState& record, const PatchFile& file,
                                       std::span<const std::string_view> patchContents);

// The first of the backup copy of `path`, the game's file at `path` and the game's file at
// `extraName` (when set) that has exactly `bytes` bytes and the digest `sha256`.
Result<std::string> readVerifiedOriginal(std::string_view gameDir, std::string_view backupDir,
                                         std::string_view path, std::string_view extraName,
                                         uint64_t bytes, std::string_view sha256);

// True when `content` has `bytes` bytes and the SHA-256 `sha256` (hex, either letter case).
bool matchesPatchFile(std::string_view content, uint64_t bytes, std::string_view sha256);

// The two digests of the campaign settings rule: the file as the earlier patch wrote it, and the
// game's own copy (64 hex digits each; lower case, as HashSha256 writes them).
struct CampaignSettingsDigests {
    std::string_view patched;
    std::string_view original;
};

// Profile "steam-3595230": the campaign settings file that an earlier patch placed stays although
// the profile no longer lists it, when it and its backup still hold the known contents. The
// digests are those of the release this program was built for.
bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record);
bool keepMW2CampaignSettings(const GameManifest& profile, std::string_view gameDir,
                             std::string_view backupDir, std::string_view entry,
                             const InstallState& record, const CampaignSettingsDigests& digests);

// Profile "gta6-win64": copies its "winmm.dll" content into the mod launcher's mods folder under
// %LOCALAPPDATA%. Nothing for other profiles.
Status syncGTA6VuzazadMod(const GameManifest& profile, const std::vector<std::string>& contents);

// The mod launcher's copy of the "gta6-win64" loader, relative to %LOCALAPPDATA%.
inline constexpr std::string_view kVuzazadModPath = "vuzazad\\mods\\Dorvex-GTA6.dll";

// The current local time in RFC 3339 form with whole seconds and the zone offset ("Z" for UTC).
std::string localTimeRfc3339();

}  // namespace dx
