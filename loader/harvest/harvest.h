// The harvest build of the loader (CMake setting DORVEX_HARVEST): a translator's loader that
// behaves exactly like the shipped one and, in addition, records the game texts the catalog cannot
// serve into harvest.pot in the loader's log folder (%LOCALAPPDATA%\Dorvex\MW19\harvest.pot):
// entries whose key has no catalog record, entries whose English matches none of the record's
// variants (stale), and speaker labels without translation, which a "runtime/0x<hash>" record
// would serve (the only texts without keys that the loader looks up at run time).
//
// The shipped loader holds none of this: every call site is written as DX_HARVEST(call), which is
// empty unless the setting is on, and this module is linked only into the harvest build.
//
// Game memory is read only through the fault-tolerant copy and the catalog's guarded queries; a
// text that is not readable to its zero byte inside its range is not recorded. The recorder is
// bounded (200,000 entries or 64 MiB of template); when it fills, the file's header and the
// event log say so once. Any thread may call it.
#pragma once

#include "loader/harvest_hooks.h"

namespace dx::loader {

// Writes harvest.pot (a temporary file beside it, then an atomic replace) when it changed and the
// last write is at least 30 seconds old. Called by the loader thread after each scan pass.
void saveHarvestNow();
// The last write, at process end (DllMain): without allocating and without waiting for the
// recorder's lock (a thread the system already ended may hold it; the last periodic write stays).
void saveHarvestAtExit();

// The harvest build's event and the file it writes, logged after "session_start".
void logHarvestBuild();

}  // namespace dx::loader
