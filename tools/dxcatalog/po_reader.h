// Reads the translators' gettext PO files (UTF-8) for the catalog compiler.
//
// msgctxt is the game key (required; the header entry, an empty msgid without msgctxt, is
// skipped), msgid the English source, msgstr the Turkish translation (empty for none). Flags on
// the "#," line: dx-exact (an exact-form variant), dx-strict (the record is strict),
// dx-source-indexed (the record gets a source hash), fuzzy (the translation counts as absent);
// other flags are ignored. Inside strings: \\ \" \n \r \t and \xHH for one raw byte; adjacent
// string lines are joined. Extracted comments ("#.") are kept with their entry; other comments and
// obsolete "#~" entries are ignored. Plural forms are refused: the catalog has none.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/po_escape.h"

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
};

// The entries of one PO file, in file order, with keys checked (1 to 128 printable ASCII bytes)
// and sources non-empty; or the first error as "file:line: message". `header`, when given,
// receives the header entry's msgstr (empty when there is none).
std::expected<std::vector<PoEntry>, std::string> readPo(std::string_view text,
                                                        const std::string& file,
                                                        std::string* header = nullptr);

using ::dx::poEscape;

}  // namespace dx::dxcatalog
