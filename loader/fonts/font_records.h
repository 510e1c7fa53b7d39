// The game's font records and their exchange: the game keeps one 32-byte record per font file in
// its pool allocation; the loader proves that a record still points at the game's own font bytes,
// byte for byte as shipped, and exchanges its data pointer for one to the replacement font of the
// same size in the loader's resources, before the game first reads the font.
//
// The only write is one compare-and-exchange of the record's data pointer; every read of game
// memory is fault-tolerant, and a read that faults makes the step concerned fail quietly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/font_slots.h"

namespace dx::loader {

// A font record as the game keeps it.
struct FontRecord {
    uint64_t name;   // pointer to the file name text
    uint64_t size;   // size of the font bytes
    uint64_t data;   // pointer to the font bytes
    uint64_t state;  // 0 while the game has not yet used the record
};
static_assert(sizeof(FontRecord) == 32 && offsetof(FontRecord, data) == 16);

// The game's file name of the font each slot replaces.
inline constexpr std::string_view kGameFontFiles[kFontSlotCount] = {
    "fonts/body_regular.ttf",
    "fonts/killstreak_regular.ttf",
};

// True when the zero-terminated text at `pointer` is the file name of slot `slot`.
bool isGameFontName(uint64_t pointer, int slot);

// Exchanges the data pointer of the record at `recordAddress`, of which `recordCopy` is a copy
// taken a moment ago, for slot `slot`'s replacement font. Only when the copy's state word is 0, its
// size is the slot's, the font bytes it points at hash to the slot's expected game-font digest, and
// the live record still has state word 0, the same name pointer and the slot's size. True when the
// exchange happened.
bool patchFontRecord(uintptr_t recordAddress, const FontRecord& recordCopy, int slot);

// The font thread's progress: one done flag per font (patched, or already used by the game).
class FontRecords {
  public:
    bool done(int slot) const { return done_[slot]; }
    void markDone(int slot) { done_[slot] = true; }
    // Valid and not done: the thread still looks for its record.
    bool pending(int slot) const;
    bool anyPending() const;
    bool allDone() const;

    // Checks the record at `recordAddress` in the allocation at `base` for slot `slot` and, while
    // the game has not used it, exchanges its data pointer; logs "font_patched" with the file name
    // on an exchange. The record must lie in writable memory. True when the slot is done (patched
    // now, or already in use by the game).
    bool tryPatchFontRecord(uintptr_t base, uintptr_t recordAddress, int slot);
    // The same check and exchange for a record that only needs to be readable, without a log line
    // (the Xbox PC build's records).
    bool tryPatchReadableRecord(uintptr_t base, uintptr_t recordAddress, int slot);

    // Looks for records of pending fonts in the writable parts of the allocation at `base` from
    // base + fromOffset to base + toOffset: each word equal to a pending slot's font size may be
    // the size of a record, which is then tried.
    void searchFontRecords(uintptr_t base, uint64_t fromOffset, uint64_t toOffset);

  private:
    bool tryRecord(uintptr_t base, uintptr_t recordAddress, int slot, bool writableAndLogged);

    bool done_[kFontSlotCount] = {};
};

}  // namespace dx::loader
