#include "loader/scan/page_translation.h"

#include <algorithm>
#include <string_view>

#include "loader/guarded_memory.h"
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

struct PlannedExchange {
    size_t k;
    const CatalogRecord* record;
    const char* translation;
};

struct NotedText {
    size_t i;
    const CatalogRecord* record;
};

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
    const uint64_t* w = page.words;
    PageResult result;
    bool valueOfKey[kPageWords + 1] = {};
    uint64_t keyHashes[kTableKeys];
    size_t keyHashCount = 0;
    PlannedExchange planned[kPageWords];
    size_t plannedCount = 0;

    for (size_t k = 0; k < kPageWords; ++k) {
        const uint64_t key = w[k];
        const uint64_t value = w[k + 1];
        bool farKey = false;
        if (rangeRemaining(farRanges, key) >= kKeyRoom)
            farKey = true;
        else if (rangeRemaining(nearRanges, key) < kKeyRoom)
            continue;

        const CatalogRecord* record = catalog.findByKey(textAt(key));
        if (record == nullptr)
            continue;
        const std::string_view keyText = record->keyText();
        if (keyText.starts_with("runtime/") || keyText.starts_with("draw/"))
            continue;
        valueOfKey[k + 1] = true;

        const size_t valueInFar = rangeRemaining(farRanges, value);
        bool special = false;
        bool listed = false;
        size_t available = 0;
        if (farKey && valueInFar != 0) {
            available = valueInFar;
        } else if (!farKey && valueInFar == 0 && rangeRemaining(nearRanges, value) == 0) {
            // A near key whose text lies outside both areas: only a translation already in place
            // can be recognised there. A narrative text that is not yet one stays pending.
            if (value != 0 && isNarrativeKey(*record) &&
                matchVariant(*record, textAt(value), 0, kExactForms) == nullptr)
                result.pending = true;
            continue;
        } else {
            available = availableAt(farRanges, nearRanges, value);
            listed = isSettingsKey(keyText) || isMenuKey(keyText) || isLoadoutKey(keyText) ||
                     isNarrativeKey(*record);
            special = listed || !record->exactVariants.empty() ||
                      std::any_of(record->primaryVariants.begin(), record->primaryVariants.end(),
                                  startsWithHeaderByte);
            if (!special)
                continue;
        }

        const CatalogVariant* match = matchVariant(*record, textAt(value), available,
                                                   special ? kExactForms : matchModeOf(scanMode));
        if (match == nullptr) {
            result.pending = true;
            continue;
        }
        // With the Xbox PC build's rules an unlisted special record is exchanged only from its
        // header or exact form; a plain match is left alone without keeping the page pending.
        if (scanMode == ScanMode::Fixed && special && !listed && !startsWithHeaderByte(*match) &&
            !isExactForm(*record, match))
            continue;

        if (keyHashCount < kTableKeys && std::find(keyHashes, keyHashes + keyHashCount,
                                                   record->keyHash) == keyHashes + keyHashCount)
            keyHashes[keyHashCount++] = record->keyHash;
        if (match->translation != nullptr && match->translation != textAt(value))
            planned[plannedCount++] = {k, record, match->translation};
    }

    const bool table = keyHashCount == kTableKeys;
    for (size_t p = 0; p < plannedCount; ++p) {
        const PlannedExchange& exchange = planned[p];
        const uint64_t value = w[exchange.k + 1];
        if (!table && !confirmIsolatedEntry(*exchange.record, value,
                                            availableAt(farRanges, nearRanges, value), scanMode)) {
            result.pending = true;
            continue;
        }
        const uintptr_t slot = page.address + 8 * exchange.k;
        uint64_t keyNow = 0;
        if (guardedCopy(&keyNow, reinterpret_cast<const void*>(slot - 8), sizeof keyNow) &&
            keyNow == w[exchange.k] &&
            swapTextPointer(slot, value, exchange.translation, exchange.record->keyText()))
            ++result.exchanged;
        else
            result.pending = true;
    }

    // Texts without a recognised key, found by their English source in the far area.
    NotedText noted[kPageWords];
    size_t notedCount = 0;
    bool mixed = false;
    for (size_t i = 1; i <= kPageWords; ++i) {
        if (valueOfKey[i])
            continue;
        const size_t available = rangeRemaining(farRanges, w[i]);
        if (available == 0)
            continue;
        if (const CatalogRecord* record = catalog.findBySourceOrHeader(textAt(w[i]), available)) {
            if (notedCount != 0 && noted[0].record != record)
                mixed = true;
            noted[notedCount++] = {i, record};
        }
    }
    if (notedCount == 0)
        return result;
    if (!mixed && keyHashCount < kTableKeys) {
        // One English text alone proves little: the page must also show a translation of another
        // record (a page of localized texts that earlier passes began to translate).
        const CatalogRecord* only = noted[0].record;
        for (size_t i = 1; i <= kPageWords && !mixed; ++i) {
            const CatalogRecord* owner = catalog.ownerOfTranslation(textAt(w[i]));
            mixed = owner != nullptr && owner != only;
        }
        if (!mixed)
            return result;
    }
    for (size_t n = 0; n < notedCount; ++n) {
        const NotedText& text = noted[n];
        if (swapTextPointer(page.address + 8 * (text.i - 1), w[text.i],
                            text.record->primaryVariants[0].translation, text.record->keyText()))
            ++result.exchanged;
        else
            result.pending = true;
    }
    return result;
}

}  // namespace dx::loader
