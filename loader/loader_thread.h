// The loader thread: started by the DLL entry in the game process only. It identifies the game
// build, starts the splash program where the build and store call for it, loads the translation
// catalog, prepares the replacement fonts and then runs scan passes until the process ends. It has
// no stop signal; it ends early only for an unsupported build or a missing or invalid catalog.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace dx::loader {

// Counters the scan passes update atomically and the thread reports every 30 seconds.
extern std::atomic<uint32_t> g_menuMask;         // bits 1, 2 and 4: main-menu entries translated
extern std::atomic<uint64_t> g_translatedCount;  // pointers exchanged so far

DWORD WINAPI loaderThread(void* unused);

}  // namespace dx::loader
