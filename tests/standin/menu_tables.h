// The stand-in game's build-specific string tables: the anchored menu table (2,842 text pointers,
// the first to "cp_mbi_arms_dealer", texts in the far area, some entries null) and, for the Xbox PC
// build, the 72 fixed entries at their offsets. Shared by the stand-in game, which lays them out,
// the program that computes the table's digest and mask for the default release data, and the
// end-to-end tests, which check what the game shows. Every text of a translated table entry, and
// every fixed entry's text whose key is there, is in the sample translation
// (loader/resources/catalog/mw19_tr.po).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dx::standin {

inline constexpr size_t kMenuTableEntries = 2842;

// The English text of table entry `entry`; none for a null entry.
std::optional<std::string> menuTableText(size_t entry);
// True for the entries the loader translates (the release's translate mask).
bool menuTableEntryTranslated(size_t entry);

// The English text the Xbox PC build shows for fixed entry `row` (order of the fixed-entry keys).
const char* fixedEntryEnglish(size_t row);

// Lays out the tables of stand-in build `build` in its pool allocation at `base`: the table near
// the far-area offset for the Steam build (0), elsewhere in the far area for builds 2 and 3; the
// fixed entries for build 2, with their keys beside them in the entry window, where the page
// translation does not look for keys. Everything it uses lies below farAreaOffset + 16 KiB or at
// least 1 MiB above the far-area offset.
void layOutMenuTables(int build, uintptr_t base, uint64_t farAreaOffset);

// What the game shows of its tables: "table <entry> <text in hex>" per table entry, then
// "fixed <row> <key> <text in hex>" per fixed entry (none where the build has none).
void showMenuTables(std::string& out);

}  // namespace dx::standin
