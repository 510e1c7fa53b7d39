/*
 * Finds the game's font records in memory and points them at the loader's replacement fonts.
 * searchFontRecords scans writable regions for words equal to a pending font's size and passes
 * each candidate to tryRecord, which checks its region, size, name and data range. patchFontRecord
 * then verifies the font's digest and exchanges the data pointer. A done flag per slot ends the
 * work for that slot.
 */
#include "loader/fonts/font_records.h"

#include <algorithm>
#include <vector>

#include "loader/catalog.h"
#include "loader/fonts/font_release_data.h"
#include "loader/guarded_memory.h"
#include "loader/log.h"
#include "loader/scan/memory_regions.h"

namespace dx::loader {

namespace {

constexpr size_t kSearchStep = 4096;
// A step's copy reaches 24 bytes into the next step, so a record that begins in the step's last
// word still lies wholly in the copy.
constexpr size_t kSearchCopy = kSearchStep + 24;

// True when the `size` bytes at `address` lie in readable memory of the allocation at `base`.
bool readableInAllocation(uintptr_t base, uint64_t address, size_t size) {
    // The second test rejects a range that wraps past the top of the address space: address
    // 0xFFFFFFFFFFFFFFF0 with size 32 sums to 0x10.
    if (address == 0 || address + size < address)
        return false;
    uint64_t readableEnd = address;
    forEachRegion(base, address, address + size,
                  [&](const MemoryRegion& region, uintptr_t start, uintptr_t end) {
                      // Advances only across adjoining readable regions, so a gap or an unreadable
                      // region leaves readableEnd short of the range's end.
                      if (start == readableEnd && region.readable())
                          readableEnd = end;
                  });
    return readableEnd == address + size;
}

}  // namespace

bool isGameFontName(uint64_t pointer, int slot) {
    const std::string_view name = kGameFontFiles[slot];
    return textEqualsAt(reinterpret_cast<const void*>(pointer), name.data(), name.size());
}

bool patchFontRecord(uintptr_t recordAddress, const FontRecord& recordCopy, int slot) {
    const FontSlot& font = g_fontSlots[slot];
    const auto& expected = kGameFontDigests[slot];
    if (recordCopy.state != 0 || recordCopy.size != font.size || font.address == nullptr ||
        !expected)
        return false;
    std::vector<uint8_t> bytes(font.size);
    if (!guardedCopy(bytes.data(), reinterpret_cast<const void*>(recordCopy.data), bytes.size()))
        return false;
    // A matching size is no proof of content, so the data must also hash to the digest expected
    // for the slot; a digest that cannot be computed refuses the patch.
    const auto digest = sha256(std::span<const uint8_t>(bytes));
    if (!digest || *digest != *expected)
        return false;
    // The game may have started to use the record, or changed it, since the copy was taken.
    FontRecord live;
    if (!guardedCopy(&live, reinterpret_cast<const void*>(recordAddress), sizeof live) ||
        live.state != 0 || live.name != recordCopy.name || live.size != font.size)
        return false;
    // With recordCopy.data as the expected value, a pointer changed since the copy is left alone,
    // which is why the check above need not compare data.
    return guardedCompareExchange(
        reinterpret_cast<uint64_t*>(recordAddress + offsetof(FontRecord, data)), recordCopy.data,
        reinterpret_cast<uint64_t>(font.address));
}

bool FontRecords::pending(int slot) const {
    return g_fontSlots[slot].valid == 1 && !done_[slot];
}

bool FontRecords::anyPending() const {
    return pending(0) || pending(1);
}

// Not the opposite of anyPending: a slot without a valid font is never pending, yet tryRecord
// never marks it done either.
bool FontRecords::allDone() const {
    return done_[0] && done_[1];
}

bool FontRecords::tryPatchFontRecord(uintptr_t base, uintptr_t recordAddress, int slot) {
    return tryRecord(base, recordAddress, slot, true);
}

bool FontRecords::tryPatchReadableRecord(uintptr_t base, uintptr_t recordAddress, int slot) {
    return tryRecord(base, recordAddress, slot, false);
}

bool FontRecords::tryRecord(uintptr_t base, uintptr_t recordAddress, int slot,
                            bool writableAndLogged) {
    if (!pending(slot))
        return false;
    const auto region = queryRegion(recordAddress);
    if (!region || region->allocationBase != base ||
        !(writableAndLogged ? region->writable() : region->readable()) ||
        region->end - recordAddress < sizeof(FontRecord))
        return false;
    FontRecord record;
    if (!guardedCopy(&record, reinterpret_cast<const void*>(recordAddress), sizeof record))
        return false;
    const FontSlot& font = g_fontSlots[slot];
    const std::string_view name = kGameFontFiles[slot];
    // The extra byte is the terminating zero, which the name comparison also reads.
    if (record.size != font.size || !readableInAllocation(base, record.name, name.size() + 1) ||
        !isGameFontName(record.name, slot) || !readableInAllocation(base, record.data, font.size))
        return false;
    // The game has read its font already: a later exchange would change nothing it shows.
    if (record.state != 0) {
        done_[slot] = true;
        // True means the slot is settled, not that a pointer was exchanged.
        return true;
    }
    // A refusal leaves the slot pending, so another candidate or a later call can still succeed.
    if (!patchFontRecord(recordAddress, record, slot))
        return false;
    done_[slot] = true;
    if (writableAndLogged)
        logEvent(kLogTag, "font_patched", name.data());
    return true;
}

void FontRecords::searchFontRecords(uintptr_t base, uint64_t fromOffset, uint64_t toOffset) {
    uint64_t words[kSearchCopy / 8];
    forEachRegion(base, base + fromOffset, base + toOffset,
                  [&](const MemoryRegion& region, uintptr_t start, uintptr_t end) {
                      if (!region.writable() || end - start < sizeof(FontRecord))
                          return;
                      for (uintptr_t step = start; step < end && anyPending();
                           step += kSearchStep) {
                          // A full copy is 4120 / 8 = 515 words, so j ends at 512 and the last
                          // candidate begins at word 511, byte 4088. The next step begins at byte
                          // 4096, so no candidate is tried twice in one pass.
                          const size_t count = std::min<size_t>(kSearchCopy, end - step) / 8;
                          if (count < 4 ||
                              !guardedCopy(words, reinterpret_cast<const void*>(step), count * 8))
                              continue;
                          // Word j may be a record's size: its name pointer before it, its data
                          // pointer and state word after it.
                          for (size_t j = 1; j + 2 < count; ++j)
                              for (int slot = 0; slot < kFontSlotCount; ++slot)
                                  if (pending(slot) && words[j] == g_fontSlots[slot].size)
                                      tryPatchFontRecord(base, step + 8 * (j - 1), slot);
                      }
                  });
}

}  // namespace dx::loader
