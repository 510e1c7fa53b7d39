// Release data of the font thread: the digests of the game's own font files that the replacement
// fonts stand in for, and the six main-menu entries the Steam build's font thread translates early,
// with the header-form texts the game shows there (generated from the release data set).
#pragma once

#include <optional>

#include "common/sha256.h"
#include "loader/font_slots.h"
#include "loader/scan/string_tables.h"

namespace dx::loader {

// Per font slot: the SHA-256 of the game's own font bytes, or none when the release has none (the
// slot's record is then never changed).
extern const std::optional<Sha256Digest> kGameFontDigests[kFontSlotCount];

// The early main-menu entries of the Steam build, at their offsets in the pool allocation.
inline constexpr int kEarlyMenuEntryCount = 6;
extern const FixedEntry kEarlyMenuEntries[kEarlyMenuEntryCount];

}  // namespace dx::loader
