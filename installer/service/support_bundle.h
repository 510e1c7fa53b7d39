// The support bundle: one zip file a player sends to support, built from what the installer and the
// loader know (Windows).
//
// It holds installer.log (and installer.1.log), loader.log, the game folder's
// dx_mw19_bink_fail.log, the install record and the pending record, each as it is (a log at most
// its last 4 MiB), and "ozet.txt": the patch version, the game folder, the status check's report,
// the game executable's digest and build identity, the video library in the game folder (digest,
// whether it is ours and which version), the backup's digest, the machine's facts, each store's
// discovery result and a listing of the game folder's top level (names and sizes, digests of the
// files the patch places). Files of the game folder are listed, never copied. The player's profile
// folder is written as %USERPROFILE% everywhere, as in the log.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/platform/errors.h"
#include "installer/platform/zip_writer.h"
#include "installer/profile/manifest.h"

namespace dx {

// What the program knows about the machine and its window's runtime.
struct SupportFacts {
    std::string windowsVersion;
    std::string webViewRuntime;  // the runtime's version, or "yok"
    std::string displayScale;
};

inline constexpr size_t kSupportLogTailBytes = 4 * 1024 * 1024;

// The name of the bundle written at `time`: "Dorvex-MW19-destek-<yyyyMMdd-HHmmss>.zip".
std::string supportBundleName(const ZipTime& time);

// The bundle's files (name in the archive -> bytes) for the game root `root` (empty when none is
// known), reading the logs in `logFolder`.
std::vector<std::pair<std::string, std::string>> supportBundleFiles(const GameManifest& profile,
                                                                    std::string_view root,
                                                                    const SupportFacts& facts,
                                                                    std::string_view logFolder);

// Writes the bundle into `folder` under supportBundleName (with "-2", "-3"… before ".zip" when
// that name is taken; an existing file is never replaced) and returns its full path.
Result<std::string> writeSupportBundle(const GameManifest& profile, std::string_view root,
                                       const SupportFacts& facts, std::string_view logFolder,
                                       std::string_view folder);

// Where the page's bundle goes: the player's Desktop, or the Downloads folder when there is no
// Desktop. `isDesktop` tells which.
Result<std::string> supportBundleFolder(bool& isDesktop);

}  // namespace dx
