// The catalog compiler: PO entries to the loader's catalog file, and back.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dxcatalog/po_reader.h"

namespace dx::dxcatalog {

// The catalog file for these entries: entries sharing a key are the variants of one record, in
// entry order; records are sorted by key hash (equal hashes keep their input order); every hash
// and length is computed here. Refuses, as "file:line: message", everything the loader would
// refuse: an exact-form variant without translation or in a source-indexed record, a record with
// no primary variant, a source-indexed record without exactly one translated primary variant, no
// records at all or too many.
std::expected<std::string, std::string> buildCatalog(const std::vector<PoEntry>& entries);

// A PO file that builds back to exactly these catalog bytes, or an error when the bytes are not a
// valid catalog. Records keep their file order and variants their order within the record.
std::expected<std::string, std::string> dumpCatalog(std::string_view bytes);

// The header entry a dump starts with: every field translators' tools (msgfmt -c, Poedit) expect,
// so that a dumped file opens without warnings.
inline constexpr const char* kPoHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: Dorvex MW19 Turkish\\n\"\n"
    "\"PO-Revision-Date: 2026-01-01 00:00+0000\\n\"\n"
    "\"Last-Translator: Dorvex Çeviri Ekibi\\n\"\n"
    "\"Language-Team: Türkçe\\n\"\n"
    "\"Language: tr\\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n";

// The release figures of a catalog: records, source-indexed, strict, records with exact-form
// variants, primary variants without translation, longest key, source and translation, the largest
// key families. Error when the bytes are not a valid catalog.
std::expected<std::string, std::string> catalogStats(std::string_view bytes);

// The command line: build IN.po... -o OUT | dump CATALOG | stats CATALOG | check CATALOG --font
// FILE... | coverage IN.po... --harvest HARVEST [--family F] [-o MISSING]. Returns the exit status
// (0 done, 1 refused or failed, 2 usage).
int runDxcatalog(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace dx::dxcatalog
