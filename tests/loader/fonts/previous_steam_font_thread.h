// For the font benchmark only: the Steam build's font thread as it was before the pool watch, kept
// unchanged so that one benchmark run measures both side by side. Every 10 ms for 25 seconds it
// walks the whole address space for candidate allocations; in each that reaches the records it
// translates the six early menu entries and patches the records at the Steam build's offsets.
#pragma once

#include <cstdint>

#include "loader/catalog.h"
#include "loader/font_slots.h"
#include "loader/fonts/font_records.h"
#include "loader/fonts/font_release_data.h"
#include "loader/fonts/font_thread.h"
#include "loader/fonts/pool_candidates.h"
#include "loader/guarded_memory.h"
#include "loader/scan/memory_regions.h"
#include "loader/scan/string_tables.h"

namespace dx::test {

inline void runPreviousSteamFontThread(const loader::Catalog& catalog, loader::FontClock& clock,
                                       loader::FontRecords& records) {
    using namespace loader;
    constexpr uint64_t kRecordOffsets[kFontSlotCount] = {0x200CE380, 0x200CE3A0};
    const uint64_t start = clock.now();
    while (clock.now() - start < 25000) {
        forEachPoolCandidate([&](uintptr_t base) {
            const auto region = queryRegion(base + kRecordOffsets[0]);
            if (!region || region->allocationBase != base)
                return false;
            for (const FixedEntry& entry : kEarlyMenuEntries)
                visitFixedEntry(catalog, base, entry);
            if (!region->writable())
                return false;
            for (int slot = 0; slot < kFontSlotCount; ++slot) {
                if (!records.pending(slot))
                    continue;
                const uintptr_t address = base + kRecordOffsets[slot];
                FontRecord record;
                if (guardedCopy(&record, reinterpret_cast<const void*>(address), sizeof record) &&
                    record.size == g_fontSlots[slot].size && isGameFontName(record.name, slot) &&
                    patchFontRecord(address, record, slot))
                    records.markDone(slot);
            }
            return false;
        });
        clock.sleep(10);
    }
}

}  // namespace dx::test
