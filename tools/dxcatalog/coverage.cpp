/*
 * Judges each distinct harvested text by asking the loader's own matching code whether a PO entry
 * covers it. The PO files are parsed first and grouped by key into loader records, then each
 * harvested text is looked up, given one status and counted under its family. Texts without a
 * matching entry are collected, sorted and written to the template after the entries of the last
 * PO file, and the counts become the report table. The parsed entries own the strings: the index,
 * the duplicate sets and the records hold views and pointers into them, so the entry lists must
 * stay unchanged once indexed.
 */
#include "tools/dxcatalog/coverage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/fnv1a.h"
#include "common/utf.h"
#include "loader/catalog.h"
#include "loader/known_form.h"
#include "tools/dxcatalog/catalog_compiler.h"
#include "tools/dxcatalog/po_reader.h"

namespace dx::dxcatalog {
namespace {

using loader::KeyFamily;

// The values index the count arrays, so kStatusCount must stay last: it is their size.
enum Status { Translated, Missing, Fuzzy, Stale, kStatusCount };

// The variants of one key across all PO files, as the loader's catalog record would hold them.
struct KeyVariants {
    // Each entry list runs parallel to the variant list of the same kind: position i in both is
    // the same PO entry. knownEntry relies on this to get from the variant the loader matched back
    // to its entry.
    std::vector<const PoEntry*> primaryEntries, exactEntries;
    std::vector<loader::CatalogVariant> primary, exact;
    loader::CatalogRecord record{};
};

// Passes pointers into the entry, which must outlive the variant. An empty translation becomes
// null. The PO reader refuses sources above 0x7FFF'FFFF bytes, so the cast to 32 bits loses
// nothing.
loader::CatalogVariant variantOf(const PoEntry& entry) {
    return {entry.source.c_str(), static_cast<uint32_t>(entry.source.size()),
            entry.translation.empty() ? nullptr : entry.translation.c_str()};
}

// Works in two passes because the records refer to the variant lists: those may be referred to
// only when they have stopped growing, as a push_back could move their elements. The map's nodes
// stay in place when it is returned, so the references hold for the caller too.
std::map<std::string_view, KeyVariants> indexByKey(const std::vector<std::vector<PoEntry>>& files) {
    std::map<std::string_view, KeyVariants> keys;
    for (const std::vector<PoEntry>& entries : files) {
        for (const PoEntry& entry : entries) {
            KeyVariants& variants = keys[entry.key];
            (entry.exact ? variants.exactEntries : variants.primaryEntries).push_back(&entry);
            // One strict entry makes the whole key strict, whichever file it comes from.
            variants.record.strict = variants.record.strict || entry.strict;
        }
    }
    for (auto& [key, variants] : keys) {
        for (const PoEntry* entry : variants.primaryEntries)
            variants.primary.push_back(variantOf(*entry));
        for (const PoEntry* entry : variants.exactEntries)
            variants.exact.push_back(variantOf(*entry));
        variants.record.keyHash = fnv1a64(key);
        variants.record.key = key.data();
        variants.record.keyLength = static_cast<uint32_t>(key.size());
        variants.record.primaryVariants = variants.primary;
        variants.record.exactVariants = variants.exact;
    }
    return keys;
}

// The PO entry whose English the harvested text is a known form of; none when the key has no
// variants (missing) and `stale` set when it has some but none matches.
const PoEntry* knownEntry(const std::map<std::string_view, KeyVariants>& keys,
                          const PoEntry& harvested, bool& stale) {
    stale = false;
    const auto found = keys.find(harvested.key);
    if (found == keys.end())
        return nullptr;
    const KeyVariants& variants = found->second;
    // The text with its zero byte, as the loader reads it from game memory.
    const loader::CatalogVariant* variant =
        loader::knownFormOf(variants.record, harvested.source.c_str(), harvested.source.size() + 1);
    if (variant == nullptr) {
        stale = true;
        return nullptr;
    }
    const size_t primaryIndex = static_cast<size_t>(variant - variants.primary.data());
    if (primaryIndex < variants.primary.size())
        return variants.primaryEntries[primaryIndex];
    return variants.exactEntries[static_cast<size_t>(variant - variants.exact.data())];
}

// The harvested entry's family: named first in its "#." comment by the loader (a speaker label
// kept under a "runtime/" key), else the family of its key.
KeyFamily familyOf(const PoEntry& entry) {
    const std::string_view comment = entry.comment;
    // The name ends at the first comma, space or line break, so "name, stale: ..." gives "name".
    // Without any of these, end is npos and the whole comment is tried as a name.
    const size_t end = comment.find_first_of(", \n");
    if (auto named = loader::keyFamilyNamed(comment.substr(0, end)))
        return *named;
    return loader::keyFamily(entry.key);
}

// The English to offer translators: a header form whose text after the three header bytes is
// UTF-8 becomes that text, which the loader matches behind any header (and which names the entry
// in translators' tools); any other text stays as the game holds it.
std::string offeredSource(const std::string& source, bool& behindHeader) {
    behindHeader = false;
    // A text of three bytes or fewer has nothing behind its header and is kept whole; four bytes
    // is the shortest that can be cut, to one byte.
    if (!loader::isHeaderByte(static_cast<unsigned char>(source[0])) || source.size() <= 3)
        return source;
    const std::string_view text = std::string_view(source).substr(3);
    // Byte 4 is valid UTF-8 but is gettext's context separator, so a text holding it cannot be
    // offered in plain form.
    if (!isValidUtf8(text) || text.find('\x04') != std::string_view::npos)
        return source;
    behindHeader = true;
    return std::string(text);
}

// Sets no translation and no flags, so an entry taken over from the last PO file comes with its
// key, English and comment alone.
void appendTemplateEntry(std::string& out, const std::string& comment, const std::string& key,
                         const std::string& source) {
    PoEntryText entry;
    entry.comment = comment;
    entry.key = key;
    entry.source = source;
    appendPoEntry(out, entry);
}

// Owns its strings because the source may be a shortened copy of the harvested one. The stale mark
// is kept so that the closing note can count missing and stale texts apart.
struct NewEntry {
    KeyFamily family;
    std::string key;
    std::string source;
    std::string comment;
    bool stale;
};

}  // namespace

std::expected<Coverage, std::string> reportCoverage(const std::vector<NamedFile>& poFiles,
                                                    const NamedFile& harvest,
                                                    std::optional<KeyFamily> family) {
    std::vector<std::vector<PoEntry>> files;
    for (const NamedFile& file : poFiles) {
        auto entries = readPo(file.bytes, file.name);
        if (!entries)
            return std::unexpected(entries.error());
        files.push_back(std::move(*entries));
    }
    std::string harvestHeader;
    auto harvested = readPo(harvest.bytes, harvest.name, &harvestHeader);
    if (!harvested)
        return std::unexpected(harvested.error());
    // Built after the last file is read, since it keeps pointers into `files`.
    const auto keys = indexByKey(files);

    std::map<KeyFamily, std::array<size_t, kStatusCount>> counts;
    std::vector<NewEntry> added;
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const PoEntry& entry : *harvested) {
        // The same English under two keys counts twice, the same pair of key and English once.
        if (!seen.emplace(entry.key, entry.source).second)
            continue;
        const KeyFamily entryFamily = familyOf(entry);
        if (family && entryFamily != *family)
            continue;
        bool stale = false;
        const PoEntry* known = knownEntry(keys, entry, stale);
        // The order of the tests matters. A stale text has no known entry either, so it must be
        // told apart before Missing; and the PO reader empties the translation of a fuzzy entry,
        // so testing for an empty translation first would count it as Missing.
        const Status status = stale                        ? Stale
                              : known == nullptr           ? Missing
                              : known->fuzzy               ? Fuzzy
                              : known->translation.empty() ? Missing
                                                           : Translated;
        ++counts[entryFamily][status];
        // A fuzzy or untranslated entry is counted above but not offered again, as a PO file
        // already holds it.
        if (known != nullptr)
            continue;
        bool behindHeader = false;
        std::string source = offeredSource(entry.source, behindHeader);
        std::string comment(loader::keyFamilyName(entryFamily));
        if (stale)
            comment += ", stale: the game's English is none of the key's texts";
        if (behindHeader)
            comment += "\nthe game shows it behind a three-byte header";
        added.push_back({entryFamily, entry.key, std::move(source), std::move(comment), stale});
    }
    // Being stable, the sort leaves several stale texts of one key in the order of the harvest.
    std::stable_sort(added.begin(), added.end(), [](const NewEntry& a, const NewEntry& b) {
        return std::tie(a.family, a.key) < std::tie(b.family, b.key);
    });

    // The template: the last PO file's entries, so that msgmerge keeps them, then the new ones.
    Coverage result;
    result.missingPot = kPoHeader;
    // Holds views into the last PO file's entries and into `added`, so it is filled after the
    // sort, when neither list moves its strings any more.
    std::set<std::pair<std::string_view, std::string_view>> written;
    size_t oldNotation = 0;
    const std::string target = poFiles.empty() ? std::string("tr.po") : poFiles.back().name;
    if (!files.empty()) {
        for (const PoEntry& entry : files.back()) {
            if (!written.emplace(entry.key, entry.source).second)
                continue;
            oldNotation += entry.oldNotation;
            appendTemplateEntry(result.missingPot, entry.comment, entry.key, entry.source);
        }
    }
    size_t addedMissing = 0, addedStale = 0;
    for (const NewEntry& entry : added) {
        // Two harvested texts that differ just in their header bytes become the same plain text
        // and are written once. The closing note can therefore name fewer texts than the table
        // counts.
        if (!written.emplace(entry.key, entry.source).second)
            continue;
        (entry.stale ? addedStale : addedMissing) += 1;
        appendTemplateEntry(result.missingPot, entry.comment, entry.key, entry.source);
    }

    std::string& out = result.report;
    // Five counts of 20 digits, a name of ten characters, five spaces and the line break take 116
    // bytes, which leaves room for a longer name.
    char line[160];
    std::snprintf(line, sizeof line, "%-10s %10s %11s %8s %6s %6s\n", "family", "harvested",
                  "translated", "missing", "fuzzy", "stale");
    out += line;
    std::array<size_t, kStatusCount> total{};
    for (const KeyFamily row : loader::keyFamilies()) {
        if (family && row != *family)
            continue;
        // A family with no harvested text gets its zero counts here and still has a row.
        const auto& c = counts[row];
        size_t harvestedCount = 0;
        for (size_t i = 0; i < kStatusCount; ++i) {
            harvestedCount += c[i];
            total[i] += c[i];
        }
        std::snprintf(line, sizeof line, "%-10s %10zu %11zu %8zu %6zu %6zu\n",
                      std::string(loader::keyFamilyName(row)).c_str(), harvestedCount,
                      c[Translated], c[Missing], c[Fuzzy], c[Stale]);
        out += line;
    }
    std::snprintf(line, sizeof line, "%-10s %10zu %11zu %8zu %6zu %6zu\n", "total",
                  total[Translated] + total[Missing] + total[Fuzzy] + total[Stale],
                  total[Translated], total[Missing], total[Fuzzy], total[Stale]);
    out += line;
    if (harvestHeader.find("X-Harvest-Full:") != std::string::npos)
        out += harvest.name + " is full: the game showed more texts than it holds\n";
    // Taking the added entries from all written ones leaves the distinct entries of the last PO
    // file: 120 written with 15 missing and 5 stale makes 100.
    out += "missing.pot: " + std::to_string(addedMissing + addedStale) + " to translate (" +
           std::to_string(addedMissing) + " missing, " + std::to_string(addedStale) +
           " stale), after the " + std::to_string(written.size() - addedMissing - addedStale) +
           " entries of " + target + "; merge with: msgmerge --update " + target + " missing.pot\n";
    if (oldNotation > 0)
        out += "warning: msgmerge drops \"#, dx-\" flags and bytes that are not UTF-8; " +
               std::to_string(oldNotation) + " entries of " + target +
               " are written so: write their flags as \"# dx:\" and their bytes after U+FDD0 "
               "(see tools/dxcatalog/README.md)\n";
    return result;
}

}  // namespace dx::dxcatalog
