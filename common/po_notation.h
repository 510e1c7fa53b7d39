// How our gettext PO files write the catalog's byte strings and record flags, shared by the catalog
// tools (which read and write them) and the loader's harvest build (which writes harvest.pot).
//
// Everything is written so that gettext's own tools (msgcat, msgmerge, msgfmt, and the editors
// that save through the same rules) keep it byte for byte:
//
// - Texts. gettext keeps only UTF-8 text, takes byte 4 for its context separator and cannot hold a
//   zero byte, but the game keeps some texts in a header form (three header bytes, the first 0x80
//   to 0xBF, then the text) and may hold its own encoding after the header. Such a text is written
//   as printable UTF-8: the marker U+FDD0, its leading bytes as two-digit hexadecimal numbers
//   separated by single spaces, "|", then the rest as text:
//       msgid "\uFDD08a 02 09|CAMPAIGN"        the bytes 8a 02 09, then "CAMPAIGN"
//       msgid "\uFDD08a 02 03 ff fe|"          every byte in hexadecimal
//   The hexadecimal part is the three header bytes when the rest is text gettext keeps, otherwise
//   the whole text. U+FDD0 is one of Unicode's noncharacters, code points set aside for a
//   program's internal use and never found in interchanged text, so no game text begins with it
//   (and no header form can: a UTF-8 encoded character never starts with a byte 0x80 to 0xBF). A
//   text that begins with it anyway is written with no hexadecimal part ("\uFDD0|" and the text),
//   so every byte string has exactly one spelling, which msgmerge needs to match a PO file's
//   entries with a template's, and two texts that differ only by a header stay two msgids.
// - Record flags. gettext keeps only "fuzzy" and its format flags on the "#," line, and msgmerge
//   replaces "#." comments with the template's, but translator comments stay with their entry:
//   the flags are one translator comment of their own, "# dx: exact strict source-indexed".
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace dx {

// A byte string as the body of a PO string literal (without the quotes) that the catalog tools'
// PO reader reads back to the same bytes. UTF-8 text stays readable; bytes of a string that is not
// UTF-8 become \xHH. Texts of entries are written with poText instead.
std::string poEscape(std::string_view bytes);

// A msgid or msgstr body in the notation above, escaped: what gettext's tools carry unchanged.
std::string poText(std::string_view bytes);

// The bytes a msgid or msgstr stands for, given its value after the escapes are read: a value
// that begins with U+FDD0 is decoded, any other is returned as it is. An error message when the
// hexadecimal part is malformed.
std::expected<std::string, std::string> readPoText(std::string_view value);

// The flags of the "# dx:" comment. exact: an exact-form variant; strict: the record is strict;
// sourceIndexed: the record is also found by its English text; stale: a harvested text whose
// English is none of its key's texts (the harvest build's note; no effect on the catalog).
struct PoFlags {
    bool exact = false;
    bool strict = false;
    bool sourceIndexed = false;
    bool stale = false;
};

// The flags named by the words after "# dx:" (separated by spaces, tabs or commas); an error
// message naming an unknown word, so that a mistyped flag is not lost.
std::expected<PoFlags, std::string> readPoFlags(std::string_view words);

// One entry as our files write it.
struct PoEntryText {
    std::string_view comment;  // extracted comments ("#." lines), joined with "\n"
    PoFlags flags;
    std::string_view key;  // msgctxt
    std::string_view source;
    std::string_view translation;
};

// Appends an empty line, then the entry: its "# dx:" comment (when it has a flag), its "#."
// comments, msgctxt, msgid and msgstr, in the order gettext's tools write them.
void appendPoEntry(std::string& out, const PoEntryText& entry);

}  // namespace dx
