// The loader thread: started by the DLL entry in the game process only. It identifies the game
// build, starts the splash program where the build and store call for it, loads the translation
// catalog, prepares the replacement fonts and then runs scan passes until the process ends. It has
// no stop signal; it ends early only for an unsupported build or a missing or invalid catalog.
#pragma once

#include <windows.h>

namespace dx::loader {

DWORD WINAPI loaderThread(void* unused);

}  // namespace dx::loader
