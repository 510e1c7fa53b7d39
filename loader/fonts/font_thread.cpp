#include "loader/fonts/font_thread.h"

#include "loader/font_slots.h"
#include "loader/fonts/font_release_data.h"
#include "loader/fonts/pool_candidates.h"
#include "loader/guarded_memory.h"
#include "loader/scan/string_tables.h"
#include "loader/scan/text_swap.h"

namespace dx::loader {

namespace {

// Record positions from the pool allocation's base, per font slot.
constexpr uint64_t kSteamRecordOffsets[kFontSlotCount] = {0x200CE380, 0x200CE3A0};
constexpr uint64_t kXboxRecordOffsets[kFontSlotCount] = {0x200E47C0, 0x200E47E0};
// Row 3 tries each of them for both fonts.
constexpr uint64_t kRow3RecordOffsets[] = {0x200CE380, 0x200CE3A0, 0x200E47C0, 0x200E47E0};
// Row 3's window that most often holds the records, searched every turn when the entry window
// covers it.
constexpr uint64_t kRecordWindowStart = 0x20000000;
constexpr uint64_t kRecordWindowEnd = 0x20200000;

constexpr uint64_t kSteamRunMs = 25000;
constexpr uint32_t kSteamPauseMs = 10;
// The whole address space is walked again this often while the Steam build's thread still looks for
// a pool; between walks it only looks at the free ranges a pool fits in (PoolWatch).
constexpr uint64_t kSteamWalkEveryMs = 100;
constexpr uint32_t kAdoptionPauseMs = 100;
constexpr uint32_t kTurnPauseMs = 25;
constexpr uint64_t kXboxLeastRunMs = 25000;
constexpr uint64_t kRow3RunMs = 120000;
constexpr uint64_t kFullSearchEveryMs = 1000;

class SystemClock final : public FontClock {
  public:
    uint64_t now() override { return GetTickCount64(); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

FontThread::FontThread(const BuildProfile& row, const Catalog& catalog, FontClock& clock)
    : row_(row),
      catalog_(catalog),
      clock_(clock),
      pools_(kSteamRecordOffsets[0], kSteamWalkEveryMs) {}

void FontThread::run() {
    if (isSteamBuild(row_))
        runSteam();
    else
        runAdopting();
}

void FontThread::runSteam() {
    const uint64_t start = clock_.now();
    while (clock_.now() - start < kSteamRunMs) {
        steamPass();
        clock_.sleep(kSteamPauseMs);
    }
}

void FontThread::steamPass() {
    // Looking for pools is what costs; once no font is pending and a pool is known, the passes
    // only keep the early entries of the known pools Turkish, until a pool is lost: the game may
    // build it again elsewhere, with early entries of its own.
    if (records_.anyPending() || pools_.searching())
        pools_.update(clock_.now());
    pools_.forEachPool([&](uintptr_t base, const MemoryRegion& records) {
        for (const FixedEntry& entry : kEarlyMenuEntries)
            visitFixedEntry(catalog_, base, entry);
        if (!records.writable())
            return;
        for (int slot = 0; slot < kFontSlotCount; ++slot) {
            if (!records_.pending(slot))
                continue;
            const uintptr_t address = base + kSteamRecordOffsets[slot];
            FontRecord record;
            if (guardedCopy(&record, reinterpret_cast<const void*>(address), sizeof record) &&
                record.size == g_fontSlots[slot].size && isGameFontName(record.name, slot) &&
                patchFontRecord(address, record, slot))
                records_.markDone(slot);
        }
    });
}

void FontThread::runAdopting() {
    const uint64_t start = clock_.now();
    for (;;) {
        if (!adopted_ && !adopt()) {
            clock_.sleep(kAdoptionPauseMs);
            continue;
        }
        const uintptr_t base = *adopted_;
        const auto farArea = queryRegion(base + row_.farAreaOffset);
        if (!farArea || farArea->allocationBase != base) {
            adopted_.reset();
            continue;
        }
        if (visitsFixedEntries(row_) ? xboxTurn(base, start) : row3Turn(base))
            return;
        clock_.sleep(kTurnPauseMs);
    }
}

bool FontThread::adopt() {
    const uintptr_t highest = applicationSpace().highest;
    forEachPoolCandidate([&](uintptr_t base) {
        if (!holdsBuildAreas(row_, base, highest))
            return false;
        adopted_ = base;
        adoptedAt_ = clock_.now();
        nextFullSearch_ = adoptedAt_;
        return true;
    });
    return adopted_.has_value();
}

bool FontThread::xboxTurn(uintptr_t base, uint64_t start) {
    for (int slot = 0; slot < kFontSlotCount; ++slot)
        records_.tryPatchReadableRecord(base, base + kXboxRecordOffsets[slot], slot);
    visitFixedEntries(base);
    // A font whose slot is invalid is never done: only the pending ones hold the thread.
    return !records_.anyPending() && clock_.now() - start >= kXboxLeastRunMs &&
           g_menuMask.load() == kAllMenuEntries;
}

bool FontThread::row3Turn(uintptr_t base) {
    for (const uint64_t offset : kRow3RecordOffsets)
        for (int slot = 0; slot < kFontSlotCount; ++slot)
            records_.tryPatchFontRecord(base, base + offset, slot);
    if (records_.anyPending()) {
        if (row_.entryWindowOffset <= kRecordWindowStart &&
            row_.entryWindowOffset + row_.entryWindowSize >= kRecordWindowEnd)
            records_.searchFontRecords(base, kRecordWindowStart, kRecordWindowEnd);
        if (clock_.now() >= nextFullSearch_) {
            records_.searchFontRecords(base, row_.entryWindowOffset,
                                       row_.entryWindowOffset + row_.entryWindowSize);
            nextFullSearch_ = clock_.now() + kFullSearchEveryMs;
        }
    }
    return !records_.anyPending() || clock_.now() - adoptedAt_ >= kRow3RunMs;
}

DWORD WINAPI fontThread(void* row) {
    try {
        SystemClock clock;
        FontThread(*static_cast<const BuildProfile*>(row), catalog(), clock).run();
    } catch (...) {
        // Out of memory for a font copy: the fonts stay as the game has them.
    }
    return 0;
}

}  // namespace dx::loader
