// Loader library entry. In every process the library forwards the video exports (video_proxy.h);
// only in the game's own process does it also start the loader thread.
#include <windows.h>

#include <cwchar>

#include "common/product_facts.h"
#include "common/win32_handles.h"
#include "loader/harvest/harvest.h"
#include "loader/loader_thread.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH)
        DX_HARVEST(dx::loader::saveHarvestAtExit());
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    DisableThreadLibraryCalls(instance);
    // Runs under the system loader lock: find the host's name, start the thread, nothing else.
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return TRUE;
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    if (slash == nullptr)
        return TRUE;
    const std::wstring_view game = dx::product::kGameExecutable;
    if (CompareStringOrdinal(slash + 1, -1, game.data(), static_cast<int>(game.size()), TRUE) ==
        CSTR_EQUAL) {
        // The thread runs on its own: its handle closes at once.
        const dx::ScopedHandle thread(
            CreateThread(nullptr, 0, dx::loader::loaderThread, nullptr, 0, nullptr));
    }
    return TRUE;
}
