// The two replacement fonts that the font thread points the game's font records at. Filled by the
// loader thread before the font thread starts, only read afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

namespace dx::loader {

struct FontSlot {
    const void* address;  // the font bytes in the loader's resources
    uint32_t size;
    uint32_t valid;  // 1 when filled
};

inline constexpr int kFontSlotCount = 2;
extern FontSlot g_fontSlots[kFontSlotCount];

// Fills slot i from RCDATA resource 102 + i of `module` when it exists, has exactly the size of the
// game font it replaces (slot 0: 68,788 bytes, slot 1: 34,244 bytes) and starts with that font's
// outline tag (slot 0: TrueType 00 01 00 00, slot 1: CFF "OTTO"). A slot that fails stays invalid.
void fillFontSlots(HMODULE module);

}  // namespace dx::loader
