// The timing of the loader thread's scan loop: which turn logs the alive line, which empties the
// page cache, and whether a pass is a short fast one. While the main-menu entries are not all
// translated, the first 30 seconds use 8 MiB passes every 200 ms so the menus change quickly;
// otherwise a pass covers the whole entry window every 2.5 seconds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/build_table.h"

namespace dx::loader {

struct ScanTurn {
    bool logAlive;    // write the "scanner_alive" line before the pass
    bool clearCache;  // empty the page cache before the pass
    bool fast;
    size_t scanLength;
    uint32_t pauseMs;  // sleep after the pass
};

class ScanSchedule {
  public:
    // `start` is the tick count (milliseconds) at which scanning starts.
    ScanSchedule(const BuildProfile& row, uint64_t start);

    // The next turn at tick `now`, with the current menu mask (7 = all main-menu entries done).
    ScanTurn next(uint64_t now, uint32_t menuMask);

  private:
    const BuildProfile& row_;
    uint64_t aliveDeadline_;
    uint64_t cacheDeadline_;
    uint64_t fastPhaseEnd_;
};

}  // namespace dx::loader
