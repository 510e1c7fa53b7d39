// Forwarding of the video library: the loader exports the 76 functions of the game's video library
// (video_exports.h) and passes every call on to the game's own copy, kept by the installer in a
// backup folder beside the loader. The copy is loaded at the first call of any export, from any
// thread, exactly once; a copy that cannot be loaded ends the process at that first call, after
// two failure-log lines, because the game cannot run without its videos.
#pragma once

#include <windows.h>

#include <cstdint>

#include "loader/video_exports.h"

namespace dx::loader {

// Export names in export order (index = ordinal - 1).
extern const char* const kVideoExportNames[DX_VIDEO_EXPORT_COUNT];

// The one-time initialiser: loads the game's own library (".dx-backup\bink2w64.dll" beside the
// loader, else the earlier generation's ".ziz-backup\bink2w64.dll" when the first does not exist)
// and fills every forwarding slot. TRUE when all 76 are filled; every failure is logged.
BOOL loadGameVideoLibrary();

// Runs the one-time initialisation and returns the address of forwarding slot `index` (0 to 75).
// Never returns when the initialisation failed: the process is ended with a fail-fast exception.
// Called by the assembly forwarder, hence the plain C name.
extern "C" void* const* resolveVideoExport(uint32_t index);

}  // namespace dx::loader
