// The stand-in game's memory model: the pool allocation of the game build it stands for, laid out
// the way the loader expects to find the game's localized entries, with game threads that read
// every shown text as the game would and a chaos thread that writes English pointers back and
// decommits and recommits an entry page while the loader scans.
//
// The pool allocation is one reservation of base + far-area offset + 128 MiB (about 152 GB for the
// current builds; only address space) in which a few pages are committed: entry pages in the
// first 8 MiB of the entry window, the far text area, and the near area after the entry window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace dx::standin {

// Offsets of the game build's pool allocation.
struct PoolLayout {
    uint64_t entryWindowOffset;
    uint64_t entryWindowSize;
    uint64_t farAreaOffset;
};

// The layout of stand-in build `build` (0 to 5).
PoolLayout poolLayoutOf(int build);

// Lays out the memory and starts the game's threads. Each time the auto-reset event `showEvent` is
// set, prints what the game would show: "show <index> <key> <text in hex>" per entry of
// kStandinTexts, then the lines of showMenuTables (menu_tables.h), then "integrity <count of texts
// read incomplete or unterminated>", then "shown".
// Once `calmEvent` is set, the chaos thread lays its page out a last time and stops. False when
// the memory cannot be reserved.
bool startGameWorld(const PoolLayout& layout, const wchar_t* showEvent, const wchar_t* calmEvent);

// The base of the world's pool allocation; 0 before startGameWorld succeeded.
uintptr_t gameWorldBase();

}  // namespace dx::standin
