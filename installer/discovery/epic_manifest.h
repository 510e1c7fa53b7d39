// The Epic Games launcher's per-game manifest (a ".item" file, JSON).
#pragma once

#include <string>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

// The install location of one manifest: "InstallLocation" (any letter case) trimmed, "/" turned
// into "\", cleaned. Empty without error when the key is missing or blank; an error when the bytes
// are not a JSON object of the expected shape.
Result<std::string> parseEpicManifest(std::string_view bytes);

}  // namespace dx
