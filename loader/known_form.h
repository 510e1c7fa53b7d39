// Whether a game text is still one of a record's English texts: the question behind a stale
// translation, asked by the loader's harvest build and by the translators' coverage report.
#pragma once

#include <cstddef>

#include "loader/catalog.h"

namespace dx::loader {

// The first variant of `record` (primary variants, then exact-form variants, in file order) whose
// text the game text at `text` (`available` readable bytes) is in any form the loader recognises:
// the translation itself in place, the source exactly, the source behind a three-byte header, a
// header form of the source's length in the game's own encoding, or the record's expected text
// (then its first primary variant). Null when it is none of them: the game's English changed and
// the record's translations are stale. Reads that fault count as no match.
const CatalogVariant* knownFormOf(const CatalogRecord& record, const void* text, size_t available);

}  // namespace dx::loader
