// The font thread: points the game's font records at the replacement fonts before the game first
// reads them, which can be very early in the game's start, so it runs beside the loader thread from
// the moment the catalog is ready (rows 0, 2 and 3). Three variants:
//
// - Steam build (row 0): for 25 seconds, every 10 ms, visits each candidate allocation that reaches
//   the records (a pool): translates the six early main-menu entries and patches the records at the
//   Steam build's offsets. The pools are kept up to date by a PoolWatch while a font is pending or
//   the watch is searching (no pool known, or one lost and no new one found since), so a pass
//   costs a few queries instead of a walk of the address space.
// - Xbox PC build (row 2): adopts the pool allocation, then every 25 ms patches the records at the
//   Xbox offsets and visits the fixed entries; ends once no font is pending (each is done or its
//   slot invalid), 25 seconds have passed and the main menu is translated.
// - Row 3: adopts the pool allocation, then every 25 ms tries all four record offsets for both
//   fonts and searches for the records (a 2 MiB window every turn, the whole entry window once a
//   second); ends once no font is pending or 120 seconds after the adoption.
//
// It writes game memory only through compare-and-exchange of one pointer at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/fonts/font_records.h"
#include "loader/fonts/pool_watch.h"

namespace dx::loader {

// Time as the font thread sees it, in milliseconds.
class FontClock {
  public:
    virtual ~FontClock() = default;
    virtual uint64_t now() = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
};

class FontThread {
  public:
    // `catalog` translates the Steam build's early entries.
    FontThread(const BuildProfile& row, const Catalog& catalog, FontClock& clock);

    // Runs the row's variant to its end.
    void run();

    const FontRecords& records() const { return records_; }
    // The adopted pool allocation (Xbox PC build and row 3) and when it was adopted.
    std::optional<uintptr_t> adoptedBase() const { return adopted_; }
    uint64_t adoptedAt() const { return adoptedAt_; }

  private:
    void runSteam();
    void steamPass();
    void runAdopting();
    bool adopt();
    // One turn with the adopted allocation at `base`; true when the thread ends.
    bool xboxTurn(uintptr_t base, uint64_t start);
    bool row3Turn(uintptr_t base);

    const BuildProfile& row_;
    const Catalog& catalog_;
    FontClock& clock_;
    FontRecords records_;
    PoolWatch pools_;  // the Steam build's
    std::optional<uintptr_t> adopted_;
    uint64_t adoptedAt_ = 0;
    uint64_t nextFullSearch_ = 0;
};

// The thread routine the loader thread starts; the argument is the matched row of kBuildTable.
DWORD WINAPI fontThread(void* row);

}  // namespace dx::loader
