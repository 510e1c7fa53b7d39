/*
 * Drives a HudModule laid over the running executable's own image from two endless threads and
 * sums up the setter calls it recorded. One thread keeps showing a label and running the listed
 * callbacks; the other joins in after the first recorded call. Both share g_module, and the
 * summary tells them apart by the thread id kept in g_gameThread.
 */
#include "tests/standin/hud_game.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "tests/standin/hud_module.h"

#define DX_HUD_BUILD (DX_STANDIN_BUILD == 0 || DX_STANDIN_BUILD == 2)

namespace dx::standin {

namespace {

// "Sgt. Price": a title with a translation before a name without one.
const std::string kLabel = "\x1FSgt. Price";
const std::string kTurkish = "\x1F\xC3\x87v\xC5\x9F. Price";

HudModule* g_module = nullptr;
std::atomic<DWORD> g_gameThread{0};
std::atomic<int> g_foreignRuns{0};

#if DX_HUD_BUILD
// A large zero-filled section, so that the image covers every offset of the build's layout.
__attribute__((used)) char g_hudSection[HudModule::kImageSize];

DWORD WINAPI gameThread(void*) {
    g_gameThread = GetCurrentThreadId();
    // Alternates table entries 2 and 3 and cycles through the four call stubs: frame 5 shows entry
    // 3 and runs stub 1.
    for (uint32_t frame = 0;; ++frame) {
        g_module->showLabel(2 + frame % 2, kLabel);
        g_module->runCallbacks(frame % 4);
        Sleep(3);
    }
}

// Runs the callbacks too, from the moment the label is being set.
DWORD WINAPI foreignThread(void*) {
    for (;;) {
        if (!g_module->setterCalls().empty()) {
            g_module->runCallbacks(1);
            ++g_foreignRuns;
        }
        Sleep(2);
    }
}
#endif

}  // namespace

bool startHudGame() {
#if DX_HUD_BUILD
    g_hudSection[0] = 0;
    const auto& layout = DX_STANDIN_BUILD == 0 ? loader::kSteamHudLayout : loader::kXboxHudLayout;
    // Set before the threads start, since they use it unchecked, and never deleted, since they
    // never end.
    g_module = new HudModule(layout, reinterpret_cast<uint8_t*>(GetModuleHandleW(nullptr)));
    for (LPTHREAD_START_ROUTINE routine : {gameThread, foreignThread}) {
        if (HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr))
            CloseHandle(thread);
    }
    return true;
#else
    return false;
#endif
}

void printHudResult() {
    if (g_module == nullptr)
        return;
    const auto calls = g_module->setterCalls();
    bool game = false;
    bool foreign = false;
    // Starts true and is only ever cleared, so one differing call gives "other", while no calls at
    // all give "owner none labels turkish".
    bool turkish = true;
    for (const SetterCall& call : calls) {
        game = game || call.thread == g_gameThread;
        foreign = foreign || call.thread != g_gameThread;
        turkish = turkish && call.label == kTurkish && call.object == g_module->object() &&
                  call.second == 0 && call.third == 6165;
    }
    const char* owner = game && foreign ? "mixed" : game ? "game" : foreign ? "foreign" : "none";
    std::printf("hud calls %zu owner %s labels %s foreign_runs %d\n", calls.size(), owner,
                turkish ? "turkish" : "other", g_foreignRuns.load());
    std::fflush(stdout);
}

}  // namespace dx::standin
