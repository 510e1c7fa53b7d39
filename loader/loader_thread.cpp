/*
 * Runs the loader's start-up steps in order on one thread, which then becomes the endless scan
 * loop. The executable's PE identity selects a BuildProfile row, and that row decides on the later
 * steps: splash, speaker hook, fonts and the pause before scanning. A failed identity, build or
 * catalog check logs an event and returns before any CreateThread call here, so those threads
 * start only with a known build and a loaded catalog.
 */
#include "loader/loader_thread.h"

#include <cstdio>
#include <string>

#include "common/product_facts.h"
#include "common/win32_handles.h"
#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/font_slots.h"
#include "loader/fonts/font_thread.h"
#include "loader/harvest/harvest.h"
#include "loader/log.h"
#include "loader/pe_identity.h"
#include "loader/resources.h"
#include "loader/scan/scan_pass.h"
#include "loader/scan/text_swap.h"
#include "loader/scan_schedule.h"
#include "loader/speaker/speaker_hook.h"
#include "loader/splash_start.h"

// The loader's own module (the linker's image base symbol).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace dx::loader {

namespace {

[[noreturn]] void runScanLoop(const BuildProfile& row) {
    PageCache cache;
    ScanSchedule schedule(row, GetTickCount64());
    logEvent(kLogTag, "scanner_started", "");
    for (;;) {
        const ScanTurn turn = schedule.next(GetTickCount64(), g_menuMask.load());
        if (turn.logAlive) {
            char detail[128];
            std::snprintf(detail, sizeof(detail), "menu_mask=%u translated=%llu", g_menuMask.load(),
                          static_cast<unsigned long long>(g_translatedCount.load()));
            logEvent(kLogTag, "scanner_alive", detail);
        }
        // Cleared before the pass, so that this pass already works with an empty cache.
        if (turn.clearCache)
            cache.clear();
        runScanPass(catalog(), row, turn.scanLength, cache);
        // Placed after the pass, so that texts recorded during it can go into this write.
        DX_HARVEST(saveHarvestNow());
        Sleep(turn.pauseMs);
    }
}

void formatIdentity(char (&detail)[96], uint32_t timestamp, uint32_t imageSize) {
    // Eight digits each, padded with zeros: 0x5f prints as 0000005f. The result has 41 characters,
    // well within the buffer's 96 bytes.
    std::snprintf(detail, sizeof(detail), "pe_timestamp=%08lx image_size=%08lx",
                  static_cast<unsigned long>(timestamp), static_cast<unsigned long>(imageSize));
}

}  // namespace

DWORD WINAPI loaderThread(void*) {
    HMODULE self = reinterpret_cast<HMODULE>(&__ImageBase);
    logEvent(kLogTag, "session_start", "core=" DX_CORE_VERSION " patch=" DX_PATCH_VERSION);
    DX_HARVEST(logHarvestBuild());

    char detail[96];
    const auto identity = readPeIdentity(GetModuleHandleW(nullptr));
    if (!identity) {
        // Without an identity the event still carries both fields, as zeros.
        formatIdentity(detail, 0, 0);
        logEvent(kLogTag, "unsupported_game_build", detail);
        return 0;
    }
    formatIdentity(detail, identity->timestamp, identity->imageSize);
    const BuildProfile* row = findBuild(identity->timestamp, identity->imageSize);
    if (row == nullptr) {
        logEvent(kLogTag, "unsupported_game_build", detail);
        return 0;
    }
    logEvent(kLogTag, "game_profile", detail);

    std::wstring familyName;
    const Packaging packaging = currentPackaging(familyName);
    if (shouldStartSplash(*row, packaging, familyName)) {
        startSplashProgram(self);  // the splash runs on its own: its handle closes at once
    }

    const auto catalogBytes = findResource(self, kCatalogResource);
    if (catalogBytes.empty() || !loadCatalog(catalogBytes.data(), catalogBytes.size())) {
        logEvent(kLogTag, "catalog_load_failed", "");
        return 0;
    }
    char ready[64];
    std::snprintf(ready, sizeof(ready), "records=%zu", catalog().records().size());
    logEvent(kLogTag, "catalog_ready", ready);

    LPTHREAD_START_ROUTINE interfaceThread = nullptr;
    // At most one of the two interface threads starts; the Steam test comes first and wins if both
    // would hold.
    if (hasSteamSpeakerHook(*row))
        interfaceThread = steamInterfaceThread;
    else if (hasXboxSpeakerHook(*row))
        interfaceThread = xboxInterfaceThread;
    if (interfaceThread != nullptr) {
        // The threads run on their own: their handles close at once.
        const ScopedHandle thread(
            CreateThread(nullptr, 0, interfaceThread, const_cast<BuildProfile*>(row), 0, nullptr));
    }
    if (runsFontThread(*row)) {
        // This call returns before fontThread is created, so the thread cannot run ahead of it.
        fillFontSlots(self);
        const ScopedHandle thread(
            CreateThread(nullptr, 0, fontThread, const_cast<BuildProfile*>(row), 0, nullptr));
    }
    if (pausesBeforeScanning(*row))
        Sleep(1000);
    // Never returns, which is why no exit code follows; the thread returns by itself only from the
    // failed checks above.
    runScanLoop(*row);
}

}  // namespace dx::loader
