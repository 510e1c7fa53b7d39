// The translation catalog: the Turkish texts the loader hands to the game, validated once from the
// loader's resource and then only read.
//
// File format (little-endian), all of it checked by Catalog::load:
//   header, 24 bytes: "MW19", version 4, record count (1 to 262,144 and at most payload / 24),
//     reserved 0, payload size (file size - 24, 8 bytes);
//   records, back to back, ending exactly at the end of the file, in ascending key-hash order
//     (equal neighbours allowed): key hash (FNV-1a 64 of the key), source hash (0, or FNV-1a 64 of
//     the only primary source), key length (1 to 128), variant word (bits 0-30 variant count >= 1,
//     bit 31 strict), the key and a zero byte, then the variants;
//   variant: source word (bits 0-30 source length >= 1, bit 31 exact form), translation length
//     (0 = none), the source and a zero byte, the translation and a zero byte.
// A record needs a primary (non-exact) variant. Exact-form variants need a translation and a record
// without source hash. A record with a source hash has exactly one primary variant, with a
// translation, whose source hashes to it.
//
// Nothing is copied: records and variants point into the loaded bytes, which must stay in place and
// unchanged for the catalog's life (the loader's resource does). Translations are zero-terminated
// there, so the game can read them in place.
//
// Game memory is read only through the fault-tolerant copy: a query whose read faults answers
// "none" (null) or score 0. Queries keep no state, so any number of threads may run them at once on
// a loaded catalog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dx::loader {

struct CatalogVariant {
    const char* source;       // in the catalog bytes, zero-terminated
    uint32_t sourceLength;    // bits 0-30 of the source word
    const char* translation;  // zero-terminated in the catalog bytes; null when there is none
};

struct CatalogRecord {
    uint64_t keyHash;
    uint64_t sourceHash;  // 0 when the record is not source-indexed
    const char* key;      // zero-terminated in the catalog bytes
    uint32_t keyLength;
    std::span<const CatalogVariant> primaryVariants;  // file order
    std::span<const CatalogVariant> exactVariants;    // file order
    bool strict;

    std::string_view keyText() const { return {key, keyLength}; }
};

// An entry of the expected-text table: the form in which the game shows a text that none of the
// record's sources matches. `text` is null when the release has no text for the key.
struct ExpectedText {
    std::string_view key;
    const char* text;
    size_t length;
};

// The entry for `key`, or null when the key is not in the table.
const ExpectedText* findExpectedText(std::string_view key);

// Bytes 0x80 to 0xBF begin the game's header form of a text: the third byte holds the text length
// plus one and the text follows the three header bytes.
constexpr bool isHeaderByte(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// Keys of speaker names and rank titles, from which the speaker tables are built.
inline bool isSpeakerKey(std::string_view key) {
    return key.starts_with("sp_actor_name/") || key == "marines/dialogue_name_griggs" ||
           key == "piccadilly/intro_who";
}

// True when the `size` bytes of game memory at `text` equal `expected` and the byte after them is
// zero ("equals at"). A read that faults gives false.
bool textEqualsAt(const void* text, const char* expected, size_t size);

// How well the game text at `text` (with `available` readable bytes) matches the variant's source:
// 2 an exact match (also behind a header), 1 a header form of the right length whose bytes differ
// (the game's own encoding of the text), 0 no match.
int scoreMatch(const void* text, size_t available, const CatalogVariant& variant);

// The variant of `record` that the game is showing at `text`, or null. `mode` 0 considers plain
// primary sources only; 1 also exact-form variants and the expected-text table; 2 also accepts
// probable (score 1) matches for records that allow them. A primary variant with no translation may
// be returned: callers then leave the game text alone.
const CatalogVariant* matchVariant(const CatalogRecord& record, const void* text, size_t available,
                                   int mode);

class Catalog {
  public:
    // Validates `bytes` and builds the indexes. On failure returns false and leaves this catalog as
    // it was: there is no partial catalog.
    bool load(const void* bytes, size_t size);

    std::span<const CatalogRecord> records() const { return records_; }

    // The record whose key is the zero-terminated printable-ASCII text at `gameText` (at most 128
    // bytes), or null.
    const CatalogRecord* findByKey(const void* gameText) const;
    // The source-indexed record whose only primary source is the zero-terminated text at `text`, or
    // null. `available` is the number of readable bytes at `text`.
    const CatalogRecord* findBySource(const void* text, size_t available) const;
    // As findBySource, then once more behind a three-byte header.
    const CatalogRecord* findBySourceOrHeader(const void* text, size_t available) const;
    // The translation of a text the game built at run time (record "runtime/0x<FNV-1a in hex>"),
    // or null.
    const char* findRuntimeText(const void* text, size_t available) const;
    // The source-indexed record whose primary translation lies at `address`, or null.
    const CatalogRecord* ownerOfTranslation(const void* address) const;
    // The translation of a speaker label of `length` bytes at `text` (readable, zero-terminated):
    // a run-time text, a known name, or a translated rank title before an untranslated name. Null
    // when there is none.
    const char* translateSpeakerLabel(const char* text, size_t length) const;

    // Indexes, for the loader's own checks and for tests.
    std::span<const CatalogRecord* const> sourceIndex() const { return sourceIndex_; }
    bool firstByteIndexed(unsigned char byte) const { return firstBytes_[byte]; }
    uint32_t longestIndexedSource() const { return longestIndexedSource_; }
    std::span<const std::pair<const char*, uint32_t>> titles() const { return titles_; }
    // The composed labels of an untranslated name, one per title in title order; empty when none.
    std::span<const std::string> composedNames(std::string_view name) const;

  private:
    const CatalogRecord* findByKeyBytes(std::string_view key) const;
    // Steps of load, on the records of a catalog being built.
    void indexSources();
    void indexSpeakers(std::span<const size_t> speakers);

    std::vector<CatalogVariant> variants_;
    std::vector<CatalogRecord> records_;
    std::vector<const CatalogRecord*> sourceIndex_;                                // by sourceHash
    std::vector<std::pair<const char*, const CatalogRecord*>> translationOwners_;  // by address
    bool firstBytes_[256] = {};
    uint32_t longestIndexedSource_ = 0;
    std::vector<std::pair<const char*, uint32_t>> titles_;
    std::unordered_map<std::string_view, const char*> names_;
    std::unordered_map<std::string_view, std::vector<std::string>> composedNames_;
};

// The process-wide catalog of the loader. loadCatalog fills it once on the loader thread before any
// query thread starts; it is never changed afterwards.
bool loadCatalog(const void* bytes, size_t size);
const Catalog& catalog();

}  // namespace dx::loader
