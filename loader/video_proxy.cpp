#include "loader/video_proxy.h"

#include <atomic>
#include <cwchar>
#include <memory>
#include <new>

#include "common/win32_handles.h"
#include "loader/log.h"

// The loader's own module (the linker's image base symbol).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace dx::loader {

#define DX_VIDEO_EXPORT_NAME(index, name) #name,
const char* const kVideoExportNames[DX_VIDEO_EXPORT_COUNT] = {
    DX_VIDEO_EXPORTS(DX_VIDEO_EXPORT_NAME)};
#undef DX_VIDEO_EXPORT_NAME

namespace {

// The export list's indexes must be 0, 1, 2, ... in order: the assembly stubs pass them as slot
// numbers and the .def file turns them into ordinals.
#define DX_VIDEO_EXPORT_INDEX(index, name) index,
constexpr int kListedIndexes[] = {DX_VIDEO_EXPORTS(DX_VIDEO_EXPORT_INDEX)};
#undef DX_VIDEO_EXPORT_INDEX
constexpr bool indexesAreConsecutive() {
    for (int i = 0; i < DX_VIDEO_EXPORT_COUNT; ++i) {
        if (kListedIndexes[i] != i)
            return false;
    }
    return true;
}
static_assert(std::size(kListedIndexes) == DX_VIDEO_EXPORT_COUNT);
static_assert(indexesAreConsecutive());

// The forwarder loads one 8-byte code address from the slot it is given.
using Slot = void*;
static_assert(sizeof(Slot) == 8 && alignof(Slot) == 8);

Slot g_slots[DX_VIDEO_EXPORT_COUNT];
INIT_ONCE g_slotsOnce = INIT_ONCE_STATIC_INIT;
std::atomic<bool> g_slotsReady{false};

constexpr DWORD kPathCapacity = 32768;
constexpr wchar_t kBackupName[] = L".dx-backup\\bink2w64.dll";
constexpr wchar_t kEarlierBackupName[] = L".ziz-backup\\bink2w64.dll";
// Room needed after the last backslash: the longer candidate name and its terminating zero.
constexpr size_t kNameRoom = std::size(kEarlierBackupName);
static_assert(kNameRoom == 25 && std::size(kBackupName) <= kNameRoom);

constexpr DWORD kLoadFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

HMODULE ownModule() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

BOOL CALLBACK loadOnce(PINIT_ONCE, PVOID, PVOID*) {
    return loadGameVideoLibrary();
}

}  // namespace

BOOL loadGameVideoLibrary() {
    std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[kPathCapacity]);
    if (!path) {
        logBinkFailure("buffer allocation failed", 0, nullptr);
        return FALSE;
    }
    const DWORD length = GetModuleFileNameW(ownModule(), path.get(), kPathCapacity);
    if (length == 0 || length >= kPathCapacity) {
        logBinkFailure("GetModuleFileNameW failed", GetLastError(), nullptr);
        return FALSE;
    }
    wchar_t* slash = std::wcsrchr(path.get(), L'\\');
    if (slash == nullptr ||
        kPathCapacity - static_cast<size_t>(slash + 1 - path.get()) < kNameRoom) {
        logBinkFailure("path buffer overflow", 0, nullptr);
        return FALSE;
    }
    wchar_t* name = slash + 1;

    std::wmemcpy(name, kBackupName, std::size(kBackupName));
    ModuleHandle library(LoadLibraryExW(path.get(), nullptr, kLoadFlags));
    DWORD loadError = library ? ERROR_SUCCESS : GetLastError();
    if (!library) {
        // Only a backup that is not there at all sends us to the earlier generation's folder; a
        // present but unloadable copy is reported as it is.
        if (GetFileAttributesW(path.get()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD attributesError = GetLastError();
            if (attributesError == ERROR_FILE_NOT_FOUND ||
                attributesError == ERROR_PATH_NOT_FOUND) {
                std::wmemcpy(name, kEarlierBackupName, std::size(kEarlierBackupName));
                library.reset(LoadLibraryExW(path.get(), nullptr, kLoadFlags));
                loadError = library ? ERROR_SUCCESS : GetLastError();
            }
        }
    }
    if (!library || library.get() == ownModule()) {
        // A backup that is this library itself keeps the reference its load took, as it always
        // has: this library stays loaded for the life of the game anyway.
        library.release();
        logBinkFailure("LoadLibraryExW failed for original bink", loadError, path.get());
        return FALSE;
    }

    for (uint32_t index = 0; index < DX_VIDEO_EXPORT_COUNT; ++index) {
        FARPROC address = GetProcAddress(library.get(), kVideoExportNames[index]);
        if (address == nullptr) {
            logBinkFailure("GetProcAddress failed for export", index, path.get());
            return FALSE;  // the incomplete library is released
        }
        g_slots[index] = reinterpret_cast<Slot>(address);
    }
    logEvent(kLogTag, "bink_ready", "");
    // The game's own library stays loaded for the life of the process: the slots point into it.
    library.release();
    return TRUE;
}

extern "C" void* const* resolveVideoExport(uint32_t index) {
    // After the one successful initialisation every call takes this path: the slots are complete
    // and only read from then on.
    if (g_slotsReady.load(std::memory_order_acquire))
        return &g_slots[index];
    if (!InitOnceExecuteOnce(&g_slotsOnce, loadOnce, nullptr, nullptr)) {
        logBinkFailure("InitOnceExecuteOnce failed -> RaiseFailFastException!", GetLastError(),
                       nullptr);
        RaiseFailFastException(nullptr, nullptr, 0);
        // Not reached; should the fail-fast ever return, the process must still not run on with
        // empty slots.
        TerminateProcess(GetCurrentProcess(), ERROR_MOD_NOT_FOUND);
    }
    g_slotsReady.store(true, std::memory_order_release);
    return &g_slots[index];
}

}  // namespace dx::loader
