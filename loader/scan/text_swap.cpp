/*
 * Publishes one translation at a time by exchanging a game pointer in place, and keeps the
 * counters that follow from it. The counters move only after a successful exchange, so a slot that
 * changed in the meantime leaves them alone.
 */
#include "loader/scan/text_swap.h"

#include <string>

#include "loader/guarded_memory.h"
#include "loader/log.h"
#include "loader/scan/memory_regions.h"

namespace dx::loader {

std::atomic<uint32_t> g_menuMask{0};
std::atomic<uint64_t> g_translatedCount{0};
std::atomic<uint32_t> g_highwayEvents{0};

namespace {

constexpr uint32_t kMaxHighwayEvents = 10;

uint32_t menuBit(std::string_view key) {
    if (key == "lua_menu/launch_cp" || key == "menu_sp/campaign" || key == "menu/campaign")
        return 1;
    if (key == "menu/multiplayer" || key == "lua_menu/multiplayer_caps" ||
        key == "lua_menu/local_multiplayer_caps")
        return 2;
    if (key == "lua_menu/coop_caps")
        return 4;
    return 0;
}

}  // namespace

bool swapTextPointer(uintptr_t slot, uint64_t expected, const char* translation,
                     std::string_view key) {
    const auto region = queryRegion(slot);
    if (!region || region->image() || !region->writable())
        return false;
    if (!guardedCompareExchange(reinterpret_cast<uint64_t*>(slot), expected,
                                reinterpret_cast<uint64_t>(translation)))
        return false;
    g_translatedCount.fetch_add(1);

    if (key.starts_with("subtitle_highway")) {
        uint32_t logged = g_highwayEvents.load();
        // A failed exchange reloads logged, so the loop ends either with a line claimed or with
        // the limit reached. At 9, one thread stores 10 and logs with logged still 9; a second
        // thread then reads 10 and logs nothing.
        while (logged < kMaxHighwayEvents &&
               !g_highwayEvents.compare_exchange_weak(logged, logged + 1)) {
        }
        if (logged < kMaxHighwayEvents)
            logEvent(kLogTag, "highway_translated", std::string(key).c_str());
    }
    if (const uint32_t bit = menuBit(key))
        g_menuMask.fetch_or(bit);
    return true;
}

}  // namespace dx::loader
