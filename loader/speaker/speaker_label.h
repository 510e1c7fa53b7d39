// The speaker label the game's heads-up display shows, read from the interface object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/speaker/hud_build.h"

namespace dx::loader {

inline constexpr size_t kLabelBytes = 64;
inline constexpr char kLabelLead = 0x1F;                     // first byte of a speaker label
inline constexpr uint32_t kLargestLabelIndex = 214'748'364;  // 20 * index + 8 stays below 4 GiB

// Copies the current label of the module at `base` into `buffer` and returns its length (the
// bytes before its zero byte), or 0 when there is none: the interface object is not the expected
// kind, inactive, its index out of range, the label table missing, the label unreadable or without
// a zero byte, or any of the object pointer, active flag, index and table pointer changed while
// the label was copied. `object` receives the interface object's address.
size_t readSpeakerLabel(uintptr_t base, const HudLayout& layout, uintptr_t& object,
                        char (&buffer)[kLabelBytes]);

// The Turkish form of the speaker label in `label` (`length` bytes, led by 0x1F), as the game
// takes it: 0x1F, the translation and its zero byte. False when the label is not a translatable
// speaker label (2 to 63 bytes, led by 0x1F, a translation of 1 to 62 bytes).
bool turkishSpeakerLabel(const char* label, size_t length, char (&out)[kLabelBytes]);

}  // namespace dx::loader
