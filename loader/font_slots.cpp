/*
 * Accepts each embedded font only when its length and first four bytes match a fixed requirement,
 * so users of a valid slot can rely on both.
 */
#include "loader/font_slots.h"

#include <cstring>

#include "loader/resources.h"

namespace dx::loader {

FontSlot g_fontSlots[kFontSlotCount] = {};

namespace {

struct FontRequirement {
    uint32_t size;
    unsigned char tag[4];
};
constexpr FontRequirement kRequirements[kFontSlotCount] = {
    {68788, {0x00, 0x01, 0x00, 0x00}},
    {34244, {'O', 'T', 'T', 'O'}},
};

}  // namespace

void fillFontSlots(HMODULE module) {
    for (int i = 0; i < kFontSlotCount; ++i) {
        const auto bytes = findResource(module, kFontResourceFirst + i);
        const FontRequirement& required = kRequirements[i];
        if (bytes.data() == nullptr || bytes.size() != required.size ||
            std::memcmp(bytes.data(), required.tag, 4) != 0)
            continue;
        // A slot skipped above keeps its zero initialisation, so its valid field stays 0.
        g_fontSlots[i] = FontSlot{bytes.data(), required.size, 1};
    }
}

}  // namespace dx::loader
