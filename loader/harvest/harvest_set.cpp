/*
 * Builds a gettext template body without duplicates as entries come in, and formats the matching
 * header on request. add() looks for a duplicate first, then checks the limits, and only then
 * stores the hash and the formatted entry, so that the count and the body stay in step. Whatever
 * would change the file, a new entry or the set becoming full, raises version_.
 */
#include "loader/harvest/harvest_set.h"

#include <cstdio>

#include "common/fnv1a.h"
#include "common/po_notation.h"

namespace dx::loader {

HarvestSet::Added HarvestSet::add(std::string_view key, std::string_view text, KeyFamily family,
                                  bool stale) {
    // Key and text with a zero between them: no key holds a zero byte, so no two entries join to
    // the same bytes.
    const unsigned char zero = 0;
    // Family and `stale` stay out of the hash: the same key and text met again with another flag
    // is Known, and the first record stands.
    uint64_t hash = fnv1a64(key);
    hash = fnv1a64(&zero, 1, hash);
    hash = fnv1a64(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash);
    if (hashes_.contains(hash))
        return Added::Known;
    if (full_)
        return Added::Full;
    PoEntryText written;
    written.comment = keyFamilyName(family);
    written.flags.stale = stale;
    written.key = key;
    written.source = text;
    std::string entry;
    appendPoEntry(entry, written);
    // The formatted entry's size counts, not the raw text's. Once full_ is set, even a smaller
    // entry that would still fit is refused; version_ rises because the header gains its notice.
    if (hashes_.size() >= limits_.entries || body_.size() + entry.size() > limits_.bytes) {
        full_ = true;
        ++version_;
        return Added::Full;
    }
    hashes_.insert(hash);
    body_ += entry;
    ++version_;
    return Added::New;
}

size_t HarvestSet::header(const char* date, char* out, size_t capacity) const {
    char full[160] = "";
    if (full_)
        std::snprintf(full, sizeof full,
                      "\"X-Harvest-Full: %zu entries or %zu MiB reached; later texts were not "
                      "recorded\\n\"\n",
                      limits_.entries, limits_.bytes / (1024 * 1024));
    const int length = std::snprintf(
        out, capacity,
        "# Game texts that the translation catalog could not serve, collected by a harvest build\n"
        "# of the Dorvex loader. Turn them into work with: dxcatalog coverage PO... --harvest\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Project-Id-Version: Dorvex MW19 Turkish harvest\\n\"\n"
        "\"POT-Creation-Date: %s\\n\"\n"
        "\"PO-Revision-Date: %s\\n\"\n"
        "\"Last-Translator: harvest build of the loader\\n\"\n"
        "\"Language-Team: Türkçe\\n\"\n"
        "\"Language: tr\\n\"\n"
        "\"MIME-Version: 1.0\\n\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\"Content-Transfer-Encoding: 8bit\\n\"\n"
        "\"X-Harvest-Entries: %zu\\n\"\n"
        "%s",
        date, date, hashes_.size(), full);
    if (length <= 0 || static_cast<size_t>(length) >= capacity)
        return 0;
    return static_cast<size_t>(length);
}

}  // namespace dx::loader
