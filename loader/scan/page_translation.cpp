#include "loader/scan/page_translation.h"

#include <algorithm>
#include <string_view>

#include "loader/guarded_memory.h"
#include "loader/harvest_hooks.h"
#include "loader/scan/key_classes.h"
#include "loader/scan/text_swap.h"

namespace dx::loader {

namespace {

// A key needs this many readable bytes in its range: up to 128 key bytes and the zero byte.
constexpr size_t kKeyRoom = 129;
// A page with this many distinct recognised keys is a table of entries: its exchanges need no
// further proof.
constexpr size_t kTableKeys = 4;

// The catalog's match modes (matchVariant): plain primary sources only; also exact forms and the
// expected-text table. A scan mode matches with the mode of its own number.
constexpr int kPlainSources = 0;
constexpr int kExactForms = 1;

int matchModeOf(ScanMode scanMode) {
    return static_cast<int>(scanMode);
}

const char* textAt(uint64_t word) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
}

bool startsWithHeaderByte(const CatalogVariant& variant) {
    return isHeaderByte(static_cast<unsigned char>(variant.source[0]));
}

bool isExactForm(const CatalogRecord& record, const CatalogVariant* variant) {
    return variant >= record.exactVariants.data() &&
           variant < record.exactVariants.data() + record.exactVariants.size();
}

// Readable bytes from `word` to the end of its far range, else of its near range (0 in neither).
size_t availableAt(const RangeList& farRanges, const RangeList& nearRanges, uint64_t word) {
    const size_t inFar = rangeRemaining(farRanges, word);
    return inFar != 0 ? inFar : rangeRemaining(nearRanges, word);
}

// The first primary variant with the best plain match, as matchVariant picks it among plain
// sources without probable matches; a variant whose translation is already at `value` wins at once.
bool bestPlainVariantPicked(const CatalogRecord& record, uint64_t value, size_t available) {
    return matchVariant(record, textAt(value), available, kPlainSources) != nullptr;
}

// What translatePage works on: one page copy, the areas of its allocation and the build's rules.
struct PageScan {
    const Catalog& catalog;
    const PageCopy& page;
    const RangeList& farRanges;
    const RangeList& nearRanges;
    ScanMode scanMode;

    uint64_t word(size_t i) const { return page.words[i]; }
};

struct PlannedExchange {
    size_t k;
    const CatalogRecord* record;
    const char* translation;
};

// The page's entries with recognised keys: the words that are their values, the distinct key
// hashes seen (up to a table's four) and the exchanges planned.
struct KeyedEntries {
    bool valueOfKey[kPageWords + 1] = {};
    uint64_t keyHashes[kTableKeys];
    size_t keyHashCount = 0;
    PlannedExchange planned[kPageWords];
    size_t plannedCount = 0;

    void noteKey(uint64_t keyHash) {
        if (keyHashCount < kTableKeys &&
            std::find(keyHashes, keyHashes + keyHashCount, keyHash) == keyHashes + keyHashCount)
            keyHashes[keyHashCount++] = keyHash;
    }
    // Four distinct keys: a table of entries, whose exchanges need no further proof.
    bool table() const { return keyHashCount == kTableKeys; }
};

struct NotedText {
    size_t i;
    const CatalogRecord* record;
};

// A key of one of the families the matching rules list (settings, menu, loadout, narrative).
bool isListedKey(const CatalogRecord& record) {
    const std::string_view key = record.keyText();
    return isSettingsKey(key) || isMenuKey(key) || isLoadoutKey(key) || isNarrativeKey(record);
}

// A record matched by its special forms even where its key and text are not both in the far area:
// a listed key, exact forms, or a header-form source.
bool isSpecialRecord(const CatalogRecord& record, bool listed) {
    return listed || !record.exactVariants.empty() ||
           std::any_of(record.primaryVariants.begin(), record.primaryVariants.end(),
                       startsWithHeaderByte);
}

// Entry k (key word k, value word k + 1): when its key is a catalog key, notes it and plans the
// exchange of its value for the translation of the form the game shows.
void planEntry(const PageScan& scan, size_t k, KeyedEntries& keyed, PageResult& result) {
    const uint64_t key = scan.word(k);
    const uint64_t value = scan.word(k + 1);
    bool farKey = false;
    if (rangeRemaining(scan.farRanges, key) >= kKeyRoom)
        farKey = true;
    else if (rangeRemaining(scan.nearRanges, key) < kKeyRoom)
        return;

    const CatalogRecord* record = scan.catalog.findByKey(textAt(key));
    if (record == nullptr) {
        DX_HARVEST(
            harvestUnknownKey(key, value, availableAt(scan.farRanges, scan.nearRanges, value)));
        return;
    }
    const std::string_view keyText = record->keyText();
    if (keyText.starts_with("runtime/") || keyText.starts_with("draw/"))
        return;
    keyed.valueOfKey[k + 1] = true;

    const size_t valueInFar = rangeRemaining(scan.farRanges, value);
    bool special = false;
    bool listed = false;
    size_t available = 0;
    if (farKey && valueInFar != 0) {
        available = valueInFar;
    } else if (!farKey && valueInFar == 0 && rangeRemaining(scan.nearRanges, value) == 0) {
        // A near key whose text lies outside both areas: only a translation already in place
        // can be recognised there. A narrative text that is not yet one stays pending.
        if (value != 0 && isNarrativeKey(*record) &&
            matchVariant(*record, textAt(value), 0, kExactForms) == nullptr)
            result.pending = true;
        return;
    } else {
        available = availableAt(scan.farRanges, scan.nearRanges, value);
        listed = isListedKey(*record);
        special = isSpecialRecord(*record, listed);
        if (!special)
            return;
    }

    const CatalogVariant* match = matchVariant(*record, textAt(value), available,
                                               special ? kExactForms : matchModeOf(scan.scanMode));
    if (match == nullptr) {
        DX_HARVEST(harvestUnmatchedEntry(*record, value, available));
        result.pending = true;
        return;
    }
    // With the Xbox PC build's rules an unlisted special record is exchanged only from its header
    // or exact form; a plain match is left alone without keeping the page pending.
    if (scan.scanMode == ScanMode::Fixed && special && !listed && !startsWithHeaderByte(*match) &&
        !isExactForm(*record, match))
        return;

    keyed.noteKey(record->keyHash);
    if (match->translation != nullptr && match->translation != textAt(value))
        keyed.planned[keyed.plannedCount++] = {k, record, match->translation};
}

// Carries out the planned exchanges: all of them on a table, each proven alone otherwise, and each
// only while the key before its slot is still the one the page copy holds.
void exchangePlanned(const PageScan& scan, const KeyedEntries& keyed, PageResult& result) {
    for (size_t p = 0; p < keyed.plannedCount; ++p) {
        const PlannedExchange& exchange = keyed.planned[p];
        const uint64_t value = scan.word(exchange.k + 1);
        if (!keyed.table() &&
            !confirmIsolatedEntry(*exchange.record, value,
                                  availableAt(scan.farRanges, scan.nearRanges, value),
                                  scan.scanMode)) {
            result.pending = true;
            continue;
        }
        const uintptr_t slot = scan.page.address + 8 * exchange.k;
        uint64_t keyNow = 0;
        if (guardedCopy(&keyNow, reinterpret_cast<const void*>(slot - 8), sizeof keyNow) &&
            keyNow == scan.word(exchange.k) &&
            swapTextPointer(slot, value, exchange.translation, exchange.record->keyText()))
            ++result.exchanged;
        else
            result.pending = true;
    }
}

// Whether the page shows a translation of a record other than `only`: a page of localized texts
// that earlier passes began to translate.
bool showsAnotherTranslation(const PageScan& scan, const CatalogRecord* only) {
    for (size_t i = 1; i <= kPageWords; ++i) {
        const CatalogRecord* owner = scan.catalog.ownerOfTranslation(textAt(scan.word(i)));
        if (owner != nullptr && owner != only)
            return true;
    }
    return false;
}

// Texts without a recognised key, found by their English source in the far area: exchanged when
// the page holds several of them, a table of keyed entries, or translations of other records.
void translateUnkeyedTexts(const PageScan& scan, const KeyedEntries& keyed, PageResult& result) {
    NotedText noted[kPageWords];
    size_t notedCount = 0;
    bool mixed = false;
    for (size_t i = 1; i <= kPageWords; ++i) {
        if (keyed.valueOfKey[i])
            continue;
        const size_t available = rangeRemaining(scan.farRanges, scan.word(i));
        if (available == 0)
            continue;
        if (const CatalogRecord* record =
                scan.catalog.findBySourceOrHeader(textAt(scan.word(i)), available)) {
            if (notedCount != 0 && noted[0].record != record)
                mixed = true;
            noted[notedCount++] = {i, record};
        }
    }
    if (notedCount == 0)
        return;
    // One English text alone proves little.
    if (!mixed && !keyed.table() && !showsAnotherTranslation(scan, noted[0].record))
        return;
    for (size_t n = 0; n < notedCount; ++n) {
        const NotedText& text = noted[n];
        if (swapTextPointer(scan.page.address + 8 * (text.i - 1), scan.word(text.i),
                            text.record->primaryVariants[0].translation, text.record->keyText()))
            ++result.exchanged;
        else
            result.pending = true;
    }
}

}  // namespace

bool confirmIsolatedEntry(const CatalogRecord& record, uint64_t value, size_t available,
                          ScanMode scanMode) {
    if (scanMode == ScanMode::Plain)
        return false;
    const char* text = textAt(value);

    if (isNarrativeKey(record)) {
        for (const CatalogVariant& variant : record.primaryVariants) {
            const size_t n = variant.sourceLength;
            if (startsWithHeaderByte(variant) || n >= available)
                continue;
            if (textEqualsAt(text, variant.source, n))
                return true;
            unsigned char header[3];
            if (n < 255 && n + 3 < available && guardedCopy(header, text, sizeof header) &&
                isHeaderByte(header[0]) && header[2] == n + 1 &&
                textEqualsAt(text + 3, variant.source, n))
                return true;
        }
        for (const CatalogVariant& variant : record.exactVariants) {
            if (variant.sourceLength < available &&
                textEqualsAt(text, variant.source, variant.sourceLength))
                return true;
        }
    }

    const std::string_view key = record.keyText();
    if (scanMode == ScanMode::Fixed &&
        (isSettingsKey(key) || isMenuKey(key) || isLoadoutKey(key)) &&
        bestPlainVariantPicked(record, value, available))
        return true;

    for (const auto variants : {record.exactVariants, record.primaryVariants}) {
        for (const CatalogVariant& variant : variants) {
            if (startsWithHeaderByte(variant) && scoreMatch(text, available, variant) == 2)
                return true;
        }
    }

    const ExpectedText* expected = findExpectedText(key);
    if (expected == nullptr || expected->text == nullptr)
        return false;
    if (expected->length < available && textEqualsAt(text, expected->text, expected->length))
        return true;
    return bestPlainVariantPicked(record, value, available);
}

PageResult translatePage(const Catalog& catalog, const PageCopy& page, const RangeList& farRanges,
                         const RangeList& nearRanges, ScanMode scanMode) {
    const PageScan scan{catalog, page, farRanges, nearRanges, scanMode};
    PageResult result;
    KeyedEntries keyed;
    for (size_t k = 0; k < kPageWords; ++k)
        planEntry(scan, k, keyed, result);
    exchangePlanned(scan, keyed, result);
    translateUnkeyedTexts(scan, keyed, result);
    return result;
}

}  // namespace dx::loader
