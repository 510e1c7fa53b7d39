// For benchmarks: the threads the loader runs inside a game process (those that start in the
// process's bink2w64.dll) and their CPU time. Link psapi.
#pragma once

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dx::test {

// The start address of a thread of another process (0 when the system does not say).
inline uintptr_t threadStart(HANDLE thread) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread"));
    void* start = nullptr;
    constexpr int kThreadQuerySetWin32StartAddress = 9;
    if (query == nullptr ||
        query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) != 0)
        return 0;
    return reinterpret_cast<uintptr_t>(start);
}

inline uint64_t fileTimeValue(const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

struct ThreadTimes {
    double cpuSeconds = -1;  // kernel + user
    uint64_t created = 0;    // FILETIME units
    uint64_t exited = 0;     // 0 while it runs
};

inline ThreadTimes threadTimes(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return {};
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    return {static_cast<double>(fileTimeValue(kernel) + fileTimeValue(user)) / 1e7,
            fileTimeValue(created), ended ? fileTimeValue(exited) : 0};
}

// Handles (query and wait access) to the threads of the game process that start inside its
// bink2w64.dll, oldest first: the loader thread, then the threads it started.
inline std::vector<HANDLE> loaderThreads(HANDLE process, DWORD processId) {
    HMODULE modules[256];
    DWORD needed = 0;
    MODULEINFO loader{};
    if (!EnumProcessModules(process, modules, sizeof modules, &needed))
        return {};
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 256; ++i) {
        wchar_t name[MAX_PATH];
        if (GetModuleBaseNameW(process, modules[i], name, MAX_PATH) &&
            _wcsicmp(name, L"bink2w64.dll") == 0)
            GetModuleInformation(process, modules[i], &loader, sizeof loader);
    }
    const auto first = reinterpret_cast<uintptr_t>(loader.lpBaseOfDll);
    std::vector<HANDLE> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        HANDLE thread =
            OpenThread(THREAD_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ThreadID);
        const uintptr_t start = thread ? threadStart(thread) : 0;
        if (first != 0 && start >= first && start < first + loader.SizeOfImage)
            found.push_back(thread);
        else if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    std::sort(found.begin(), found.end(),
              [](HANDLE a, HANDLE b) { return threadTimes(a).created < threadTimes(b).created; });
    return found;
}

}  // namespace dx::test
