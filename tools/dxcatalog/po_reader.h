// Reads the translators' gettext PO files (UTF-8) for the catalog compiler.
//
// msgctxt is the game key (required; the header entry, an empty msgid without msgctxt, is
// skipped), msgid the English source, msgstr the Turkish translation (empty for none), both in the
// notation of common/po_notation.h (header bytes after U+FDD0). Flags on a "# dx:" comment: exact
// (an exact-form variant), strict (the record is strict), source-indexed (the record gets a source
// hash), stale (the harvest build's note, no effect on the catalog); "fuzzy" on the "#," line: the
// translation counts as absent. Inside strings every escape gettext reads: \\ \" \a \b \f \n \r \t
// \v, octal \ooo, and \xHH for one raw byte; adjacent string lines are joined. Extracted comments
// ("#.") are kept with their entry; other comments and obsolete "#~" entries are ignored. Plural
// forms are refused: the catalog has none.
//
// Files of the notation before "# dx:" still read to the same entries: flags on the "#," line
// (dx-exact, dx-strict, dx-source-indexed; other flags are ignored) and raw bytes as \xHH.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/po_notation.h"

namespace dx::dxcatalog {

struct PoEntry {
    std::string file;
    int line = 0;  // the entry's msgctxt (or msgid) line
    std::string key;
    std::string source;
    std::string translation;  // empty: none (also for fuzzy entries)
    std::string comment;      // the "#." lines (extracted comments), joined with "\n"
    bool exact = false;
    bool strict = false;
    bool sourceIndexed = false;
    bool fuzzy = false;
    bool stale = false;
    // Written in the notation before "# dx:" (a "#, dx-" flag, or a text that gettext's tools
    // cannot hold: not UTF-8, or with byte 4), which msgcat and msgmerge do not keep.
    bool oldNotation = false;
};

// The entries of one PO file, in file order, with keys checked (1 to 128 printable ASCII bytes)
// and sources non-empty; or the first error as "file:line: message". `header`, when given,
// receives the header entry's msgstr (empty when there is none).
std::expected<std::vector<PoEntry>, std::string> readPo(std::string_view text,
                                                        const std::string& file,
                                                        std::string* header = nullptr);

using ::dx::poEscape;
using ::dx::poText;

}  // namespace dx::dxcatalog
