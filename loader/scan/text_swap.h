// The loader's only write into the game: one pointer exchanged for a pointer to a translation, and
// only while the slot still holds the pointer the scan read. The game therefore always sees either
// its own pointer or a complete zero-terminated translation in the loader's read-only resource.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace dx::loader {

// Counters of the exchanges, process-wide; other threads read them (the loader thread logs them).
extern std::atomic<uint32_t> g_menuMask;         // bits 1, 2 and 4: main-menu entries translated
extern std::atomic<uint64_t> g_translatedCount;  // pointers exchanged so far
extern std::atomic<uint32_t> g_highwayEvents;    // "highway_translated" lines written (at most 10)

// All three main-menu bits: campaign, multiplayer and co-op.
inline constexpr uint32_t kAllMenuEntries = 7;

// Replaces the pointer in the aligned 8-byte `slot` with `translation` when the slot lies in
// writable, non-image memory and still holds `expected`. Counts the exchange, logs the first ten of
// the highway level's subtitles and sets the menu bit of a main-menu key. True when the exchange
// happened; any fault gives false.
bool swapTextPointer(uintptr_t slot, uint64_t expected, const char* translation,
                     std::string_view key);

}  // namespace dx::loader
