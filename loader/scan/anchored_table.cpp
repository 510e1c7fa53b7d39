/*
 * Finds a table of text pointers in the game's memory, proves it by hashing its texts and
 * exchanges chosen pointers for translations. A pass enters through visitAnchoredTable, which
 * either examines one page at a known place or searches the far ranges; both ways end in
 * translateAnchoredTable, which alone decides whether an address holds the table. No pointer is
 * exchanged before the digest over the whole table has matched. Game memory is read through
 * guardedCopy, and a failed copy only gives up the candidate or search step at hand.
 */
#include "loader/scan/anchored_table.h"

#include <algorithm>
#include <cstring>

#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/scan_pass.h"
#include "loader/scan/text_swap.h"

namespace dx::loader {

namespace {

constexpr size_t kAnchorSize = sizeof kAnchorText;  // with its zero byte
constexpr size_t kSearchStep = 4096;
// Each search copy reaches into the next step far enough to hold an anchor that starts in the
// step's last byte.
constexpr size_t kSearchCopy = kSearchStep + kAnchorSize - 1;
// The Steam build keeps the table's first entry in the 4 KiB this far below its far-area offset.
constexpr uint64_t kSteamTableBelowFarArea = 12288;
constexpr uint64_t kSearchIntervalMs = 3000;

// Entry 70 is bit 6 of word 1; the shift binds tighter than the &, so only that bit is left.
bool masked(const AnchoredTableIdentity& identity, size_t entry) {
    return (identity.mask[entry / 64] >> (entry % 64) & 1) != 0;
}

// `index` counts 8-byte words, not bytes; memcpy keeps the read valid for a byte buffer of any
// alignment.
uint64_t wordAt(const uint8_t* bytes, size_t index) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * index, 8);
    return word;
}

}  // namespace

size_t textOf(const Catalog& catalog, uint64_t pointer, const RangeList& farRanges,
              char (&buffer)[kTableTextLimit]) {
    // A null entry has length 1, its zero byte alone, so it still adds a byte to the digest and
    // differs from the failure value 0.
    if (pointer == 0) {
        buffer[0] = '\0';
        return 1;
    }
    const void* text = reinterpret_cast<const void*>(pointer);
    if (const CatalogRecord* owner = catalog.ownerOfTranslation(text)) {
        // The first primary variant is also the one translateAnchoredTable installs, so reading
        // back and exchanging use the same pair of texts.
        const CatalogVariant& source = owner->primaryVariants.front();
        // sourceLength leaves out the zero byte, so 193 characters is the longest source that
        // fits.
        if (source.sourceLength + 1 > kTableTextLimit)
            return 0;
        std::memcpy(buffer, source.source, source.sourceLength + 1);
        return source.sourceLength + 1;
    }
    // A pointer inside the far ranges is settled by the list at hand; only one outside them costs
    // a region query.
    size_t available = rangeRemaining(farRanges, pointer);
    if (available == 0) {
        const auto region = queryRegion(pointer);
        if (!region || !region->readable())
            return 0;
        available = region->end - pointer;
    }
    // Copying no more than what remains lets a short text near the end of its range be read; a
    // fixed 194-byte copy could run past the end and fail.
    const size_t size = std::min(available, kTableTextLimit);
    if (!guardedCopy(buffer, text, size))
        return 0;
    const void* zero = std::memchr(buffer, 0, size);
    return zero == nullptr ? 0 : static_cast<size_t>(static_cast<const char*>(zero) - buffer) + 1;
}

// Works on a private copy of the table, so the hashing and the choice of entries see the same
// pointers even if the game writes meanwhile. True means that the table is the expected one, not
// that every exchange succeeded.
bool AnchoredTable::translateAnchoredTable(uintptr_t tableAddress, const RangeList& farRanges) {
    std::vector<uint8_t>& bytes = current_;
    bytes.resize(kAnchoredTableBytes);
    if (!guardedCopy(bytes.data(), reinterpret_cast<const void*>(tableAddress), bytes.size()))
        return false;
    if (tableAddress == lastTable_ && remembered_ == bytes)
        return true;

    // The signature: every entry's English text with its zero byte, in table order.
    struct Candidate {
        size_t entry;
        const CatalogRecord* record;
    };
    // Entries are only noted in the loop, because the digest is known after the last one;
    // exchanging at once could alter a table that then proves to be a different one.
    std::vector<Candidate> candidates;
    Sha256Hasher signature;
    char text[kTableTextLimit];
    for (size_t i = 0; i < kAnchoredTableEntries; ++i) {
        const uint64_t entry = wordAt(bytes.data(), i);
        const size_t length = textOf(catalog_, entry, farRanges, text);
        if (length == 0)
            return false;
        // The zero byte is hashed too, so neighbouring texts cannot run together: "ab", "c" and
        // "a", "bc" give different digests.
        signature.update({reinterpret_cast<const uint8_t*>(text), length});
        // An entry that already holds a translation is passed over, so a repeated call exchanges
        // only those that point to the game's own text.
        if (masked(identity_, i) &&
            catalog_.ownerOfTranslation(reinterpret_cast<const void*>(entry)) == nullptr) {
            if (const CatalogRecord* record = catalog_.findBySource(text, length))
                candidates.push_back({i, record});
        }
    }
    const auto digest = signature.finish();
    if (!digest || *digest != identity_.digest)
        return false;

    // Collected with &= so that one failed exchange does not keep the remaining candidates from
    // being tried.
    bool allExchanged = true;
    for (const Candidate& candidate : candidates) {
        allExchanged &= swapTextPointer(
            tableAddress + 8 * candidate.entry, wordAt(bytes.data(), candidate.entry),
            candidate.record->primaryVariants.front().translation, candidate.record->keyText());
    }
    lastTable_ = tableAddress;
    // `bytes` still holds the old pointers, so the table is copied afresh after the exchanges. If
    // an exchange or this copy fails, remembered_ stays empty, which never equals a full copy, and
    // the next call checks everything again and retries what is left.
    remembered_.clear();
    if (allExchanged) {
        remembered_.resize(kAnchoredTableBytes);
        if (!guardedCopy(remembered_.data(), reinterpret_cast<const void*>(tableAddress),
                         remembered_.size()))
            remembered_.clear();
    }
    return true;
}

std::optional<uintptr_t> AnchoredTable::findAnchoredTable(const RangeList& farRanges) {
    // Every address in the far ranges where the anchor text begins.
    std::vector<uintptr_t> anchors;
    uint8_t chunk[kSearchCopy];
    for (const AddressRange& range : farRanges) {
        for (uintptr_t step = range.start; step < range.end; step += kSearchStep) {
            const size_t size = std::min<uintptr_t>(kSearchCopy, range.end - step);
            // A tail shorter than the anchor cannot hold it, and skipping it keeps the unsigned
            // subtraction below from wrapping.
            if (size < kAnchorSize ||
                !guardedCopy(chunk, reinterpret_cast<const void*>(step), size))
                continue;
            // The number of possible starts: a full 4,114-byte copy gives 4,096, exactly one step,
            // so neighbouring copies record no anchor twice; a 100-byte tail gives 82.
            const size_t lastStart = std::min(kSearchStep, size - kAnchorSize + 1);
            for (size_t at = 0; at < lastStart; ++at) {
                const void* first = std::memchr(chunk + at, kAnchorText[0], lastStart - at);
                if (first == nullptr)
                    break;
                // Jumps to the next byte that could begin the anchor; after a mismatch the loop's
                // ++at resumes one byte further on.
                at = static_cast<size_t>(static_cast<const uint8_t*>(first) - chunk);
                if (std::memcmp(chunk + at, kAnchorText, kAnchorSize) == 0)
                    anchors.push_back(step + at);
            }
        }
    }
    if (anchors.empty())
        return std::nullopt;
    std::sort(anchors.begin(), anchors.end());

    // Every word that points at one of them may be the table's first entry.
    for (const AddressRange& range : farRanges) {
        for (uintptr_t step = range.start; step < range.end; step += kSearchStep) {
            const size_t size = std::min<uintptr_t>(kSearchStep, range.end - step);
            if (!guardedCopy(chunk, reinterpret_cast<const void*>(step), size))
                continue;
            // Words are taken at multiples of 8 from the range's start, so a table at any other
            // alignment is not found; a tail under 8 bytes is ignored.
            for (size_t at = 0; at + 8 <= size; at += 8) {
                const uint64_t word = wordAt(chunk + at, 0);
                // Other words may point at the same text, so a hit is only a candidate and the
                // scan goes on until the full check accepts one.
                if (std::binary_search(anchors.begin(), anchors.end(), word) &&
                    translateAnchoredTable(step + at, farRanges))
                    return step + at;
            }
        }
    }
    return std::nullopt;
}

void AnchoredTable::visitAnchoredTable(const BuildProfile& row, uintptr_t base,
                                       const RangeList& farRanges, uint64_t nowMs) {
    if (isSteamBuild(row)) {
        visitSteamTable(row, base, farRanges);
        return;
    }
    if (!searchesAnchoredTable(row))
        return;
    // A different base makes the earlier address meaningless: it is forgotten and a search is due
    // at once.
    if (base != searchBase_) {
        searchBase_ = base;
        found_.reset();
        nextSearchMs_ = nowMs;
    } else if (found_ && rangeRemaining(farRanges, *found_) > 0 &&
               translateAnchoredTable(*found_, farRanges)) {
        return;
    }
    // Also reached when the address found before no longer passes. Until the search is due, found_
    // is kept and tried again on each pass; a search at 10,000 ms makes the next one due at 13,000
    // ms.
    if (nowMs >= nextSearchMs_) {
        nextSearchMs_ = nowMs + kSearchIntervalMs;
        found_ = findAnchoredTable(farRanges);
    }
}

void AnchoredTable::visitSteamTable(const BuildProfile& row, uintptr_t base,
                                    const RangeList& farRanges) {
    // With a farAreaOffset of 0x5000 the page examined starts at base + 0x2000.
    const uintptr_t page = base + row.farAreaOffset - kSteamTableBelowFarArea;
    uint64_t words[kSearchStep / 8];
    if (!guardedCopy(words, reinterpret_cast<const void*>(page), sizeof words))
        return;
    const uintptr_t farStart = base + row.farAreaOffset - kFarReach;
    const uintptr_t farEnd = base + row.farAreaOffset + kFarReach;
    char text[kTableTextLimit];
    for (size_t k = 0; k < std::size(words); ++k) {
        const uint64_t word = words[k];
        // Drops words that point neither near the far area nor into a far range, so that the other
        // values on the page do not each cost a text lookup and a region query.
        if ((word < farStart || word >= farEnd) && rangeRemaining(farRanges, word) == 0)
            continue;
        if (textOf(catalog_, word, farRanges, text) == kAnchorSize &&
            std::memcmp(text, kAnchorText, kAnchorSize) == 0 &&
            translateAnchoredTable(page + 8 * k, farRanges))
            return;
    }
}

}  // namespace dx::loader
