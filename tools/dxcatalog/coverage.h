// The translators' coverage report: which of the texts a harvest build of the loader met in the
// game are translated in the PO files, and a template of what to translate next.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "loader/scan/key_family.h"
#include "tools/dxcatalog/glyph_coverage.h"

namespace dx::dxcatalog {

struct Coverage {
    std::string report;      // the table per key family and notes, in plain words
    std::string missingPot;  // the template for `msgmerge --update <last PO file> missing.pot`
};

// Compares the harvested texts (harvest.pot: msgctxt the key, msgid the game's English, "#." the
// key family first) with the PO files, each harvested (key, English) once, as the loader would:
// translated (a variant the text is a known form of, with a translation), fuzzy (that variant is
// marked fuzzy), missing (no record for the key, or the variant has no translation) or stale (the
// key has variants but the text is none of them). `family` limits the report and the template to
// one family.
//
// missingPot holds every entry of the last PO file (so that msgmerge keeps them) and, after them,
// each missing key and stale text the PO files lack, by family, in the notation of
// common/po_notation.h. A harvested header form whose text after the three header bytes is UTF-8
// is written as that plain text, which the loader matches behind the header; any other text as the
// game holds it. The report warns when entries of the last PO file are written in the notation
// before "# dx:", which msgmerge does not keep. Errors, as "file:line: message", for files the PO
// reader refuses.
std::expected<Coverage, std::string> reportCoverage(const std::vector<NamedFile>& poFiles,
                                                    const NamedFile& harvest,
                                                    std::optional<loader::KeyFamily> family);

}  // namespace dx::dxcatalog
