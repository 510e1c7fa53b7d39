// The proof, made once before the hook joins the game's callback list, that the game code it
// relies on is byte for byte the expected code.
#pragma once

#include <cstdint>

#include "loader/build_table.h"
#include "loader/speaker/hud_build.h"

namespace dx::loader {

// True when, in the module at `base` (of `row`'s image size):
// - each of the build's ten code ranges is at most 1,536 bytes, ends inside the image, lies in
//   executable and readable memory and has its expected SHA-256;
// - the system's function table entry of the text-setting function belongs to the module at
//   `base` and spans exactly the setter's start and end, in executable, readable memory;
// - the game's two import slots hold kernel32's EnterCriticalSection and LeaveCriticalSection.
bool checkInterfaceCode(uintptr_t base, const BuildProfile& row, const HudBuild& build);

}  // namespace dx::loader
