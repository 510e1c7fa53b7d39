// The points where the shipped loader's scan and speaker hook hand texts to the harvest build's
// recorder (loader/harvest/harvest.h): each call is written as DX_HARVEST(call), which is empty
// unless the CMake setting DORVEX_HARVEST is on. Declared here, below the scan, so that the scan
// does not reach up to the recorder that is built on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/catalog.h"

#ifdef DORVEX_HARVEST
#define DX_HARVEST(call) call
#else
#define DX_HARVEST(call) static_cast<void>(0)
#endif

namespace dx::loader {

// An entry whose key pointer `key` (129 readable bytes) is not a catalog key: recorded when the
// key reads as a localization key (a family of lower-case letters, digits and "_", a "/", then
// letters, digits and "_./-") and its value is a text readable to its zero byte within
// `available` bytes (0: not readable). Keys the loader never exchanges ("runtime/", "draw/") and
// values that themselves read as keys are left out.
void harvestUnknownKey(uint64_t key, uint64_t value, size_t available);

// An entry of `record` for which the page translation found no variant: recorded as stale when
// the text at `value` is none of the record's English texts in any form (knownFormOf).
void harvestUnmatchedEntry(const CatalogRecord& record, uint64_t value, size_t available);

// A speaker label (`length` bytes, a copy in the loader's memory) without translation: recorded
// under its "runtime/0x<FNV-1a>" key, in the speaker family.
void harvestSpeakerLabel(const char* label, size_t length);

}  // namespace dx::loader
