/*
 * Decides each turn of the scan loop from the tick and menu mask passed in; it reads no clock, and
 * its state changes only when next moves a deadline.
 */
#include "loader/scan_schedule.h"

#include "loader/scan/text_swap.h"

namespace dx::loader {

namespace {

constexpr uint64_t kAliveInterval = 30000;
constexpr uint64_t kCacheInterval = 15000;
constexpr uint64_t kFastPhase = 30000;
constexpr size_t kFastScanLength = 8 * 1024 * 1024;
constexpr uint32_t kFastPause = 200;
constexpr uint32_t kNormalPause = 2500;

}  // namespace

ScanSchedule::ScanSchedule(const BuildProfile& row, uint64_t start)
    : row_(row),
      aliveDeadline_(start + kAliveInterval),
      cacheDeadline_(start + kCacheInterval),
      fastPhaseEnd_(start + kFastPhase) {}

ScanTurn ScanSchedule::next(uint64_t now, uint32_t menuMask) {
    ScanTurn turn{};
    if (now >= aliveDeadline_) {
        turn.logAlive = true;
        // Counting from now rather than from the old deadline makes a late turn log once: with
        // start 0 and a turn at 70000, the next line is due at 100000.
        aliveDeadline_ = now + kAliveInterval;
    }
    if (now >= cacheDeadline_) {
        turn.clearCache = true;
        cacheDeadline_ = now + kCacheInterval;
    }
    turn.fast = hasFastStart(row_) && menuMask != kAllMenuEntries && now < fastPhaseEnd_;
    turn.scanLength = turn.fast ? kFastScanLength : static_cast<size_t>(row_.entryWindowSize);
    turn.pauseMs = turn.fast ? kFastPause : kNormalPause;
    return turn;
}

}  // namespace dx::loader
