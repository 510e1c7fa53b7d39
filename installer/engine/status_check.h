// The status check of a game root: is the game build there one the patch supports, and is the
// patch installed there, current and intact (Windows). It only reads; nothing on disk changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/pe_identity.h"
#include "installer/platform/errors.h"
#include "installer/platform/json_decode.h"
#include "installer/profile/manifest.h"

namespace dx {

// What the page receives from CheckStatus.
struct StatusReport {
    std::string status;  // "NotInstalled", "Installed", "Outdated" or "Corrupt"
    std::string detail;  // Turkish sentence explaining `status`
    bool exeSupported = false;
    bool exeWarning = false;   // always false
    std::string exeStatus;     // "missing", "verified", "unsupported", or empty
    std::string exeNote;       // Turkish sentence explaining `exeStatus`
    std::string detectedPath;  // the root examined, as passed in
};
Json toJson(const StatusReport& report);

// The patch state and the executable verdict for `root` and `profile`. Every problem is reported
// inside the report; there is no error result. Reads every executable candidate and every patch
// file in full; nothing is cached between calls.
StatusReport CheckStatus(const GameManifest& profile, std::string_view root);

// The executable fields of a status check, and the SHA-256 of every executable candidate the check
// hashed on the way (its path as the candidate list gives it -> 64 lower-case hex digits), so that
// the install records the executable's digest without reading it again.
struct ExecutableVerdict {
    std::string status;  // "missing", "verified" or "unsupported"
    bool supported = false;
    std::string note;
    std::map<std::string, std::string> digests;
};
ExecutableVerdict checkGameExecutable(const GameManifest& profile, std::string_view root);

// The SHA-256 of the file at `path` as 64 lower-case hex digits, streamed; an error when the file
// cannot be opened or read.
Result<std::string> HashSha256(std::string_view path);

// Whether the executable at `path` is an accepted build: its digest is one of `digests` (either
// letter case), or, for a well-formed x86-64 PE32+ image, its time stamp and image size are one of
// `builds`. The error, with no match, is the reason the file could not be read: the hash failure
// when a digest was asked for, else the failure to read the headers. A file that reads but is no
// x86-64 PE32+ image is simply not matched.
Result<bool> matchesSupportedExe(std::string_view path, const std::vector<std::string>& digests,
                                 const std::vector<SupportedExeBuild>& builds);

}  // namespace dx
