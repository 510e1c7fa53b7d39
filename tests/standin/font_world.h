// What the loader's font thread finds in the stand-in game's pool allocation: the two font records
// of the build (name pointer, size, data pointer to the game's own font bytes, state word 0) at the
// build's offsets, the six early main-menu entries of the Steam build (build 0) with their
// header-form texts, and, when asked for, a game thread that uses the fonts after a delay.
//
// Where the records lie: build 0 at the Steam build's offsets, build 2 at the Xbox PC build's,
// build 3 one record at a Steam offset (for the other font) and one that only the loader's window
// search finds; the other builds have none.
#pragma once

#include <cstdint>

namespace dx::standin {

// The game thread that uses the fonts: `delayMs` after the layout it sets each record's state word
// and reads the font through the record's data pointer, then prints per font
// "font <slot> <file name> <SHA-256 of the bytes read> pointer game|changed" (game: the record
// still points at the game's own bytes) and per early entry "early <key> <text in hex>". With
// `alterFonts` one byte of each of the game's own fonts differs from the shipped file, so no record
// holds the bytes the loader expects. Called before the world is laid out.
void useFontsAfter(uint32_t delayMs, bool alterFonts);

// Lays out this build's font records, the game's font bytes and the early menu entries in the pool
// allocation at `base` (with its first page); starts the thread of useFontsAfter when it was asked
// for.
void layOutFontWorld(uintptr_t base);

}  // namespace dx::standin
