/*
 * Reads the label in three moves: take a snapshot of the state that locates it, copy the bytes,
 * then take the snapshot again and drop the copy if the two differ. Translation then works on a
 * copied label alone, swapping the text behind the lead byte through the catalogue.
 */
#include "loader/speaker/speaker_label.h"

#include <cstring>

#include "loader/catalog.h"
#include "loader/harvest_hooks.h"
#include "loader/speaker/hud_memory.h"

namespace dx::loader {

namespace {

// The fields that must not change while the label is copied.
struct LabelState {
    uint64_t object;
    uint8_t active;
    uint32_t index;
    uint64_t table;

    // Compares member by member, so a field added here also takes part in the check after the
    // copy.
    bool operator==(const LabelState&) const = default;
};

bool readLabelState(uintptr_t base, const HudLayout& layout, LabelState& state) {
    if (!readGameU64(base + layout.interfaceObject, state.object))
        return false;
    uint64_t typeTable = 0;
    uint64_t function = 0;
    // The expected table is given relative to the module base, so the comparison holds wherever
    // the module is loaded.
    if (!readGameU64(state.object, typeTable) || typeTable != base + layout.objectTypeTable)
        return false;
    if (!readGameU64(typeTable + kTypeTableFunctionAt, function) ||
        function != base + layout.typeTableFunction)
        return false;
    if (!readGameMemory(&state.active, state.object + kActiveFlagAt, 1) || state.active != 1)
        return false;
    if (!readGameMemory(&state.index, state.object + kLabelIndexAt, 4) || state.index < 1 ||
        state.index > kLargestLabelIndex)
        return false;
    return readGameU64(base + layout.labelTable, state.table) && state.table != 0;
}

}  // namespace

size_t readSpeakerLabel(uintptr_t base, const HudLayout& layout, uintptr_t& object,
                        char (&buffer)[kLabelBytes]) {
    LabelState before{};
    if (!readLabelState(base, layout, before))
        return 0;
    // Set before the copy, so the caller can receive the address even when a later step returns 0.
    object = before.object;
    // Entries lie 20 bytes apart with the label 8 bytes in: index 3 gives table + 68. The index is
    // widened first so the product is computed in 64 bits.
    const uint64_t label = before.table + 20 * uint64_t{before.index} + 8;
    if (!readGameMemory(buffer, label, kLabelBytes))
        return 0;
    const void* zero = std::memchr(buffer, 0, kLabelBytes);
    if (zero == nullptr)
        return 0;
    LabelState after{};
    if (!readLabelState(base, layout, after) || after != before)
        return 0;
    return static_cast<size_t>(static_cast<const char*>(zero) - buffer);
}

bool turkishSpeakerLabel(const char* label, size_t length, char (&out)[kLabelBytes]) {
    if (length < 2 || length > kLabelBytes - 1 || label[0] != kLabelLead)
        return false;
    const char* translation = catalog().translateSpeakerLabel(label + 1, length - 1);
    if (translation == nullptr) {
        DX_HARVEST(harvestSpeakerLabel(label + 1, length - 1));
        return false;
    }
    // The scan stops at 63, so a translation that long or longer is refused; 62 bytes just fit as
    // 1 + 62 + 1 = 64.
    const size_t translated = strnlen(translation, kLabelBytes - 1);
    if (translated < 1 || translated > kLabelBytes - 2)
        return false;
    out[0] = kLabelLead;
    std::memcpy(out + 1, translation, translated);
    out[translated + 1] = '\0';
    return true;
}

}  // namespace dx::loader
