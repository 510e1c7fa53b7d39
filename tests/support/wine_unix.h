// The Unix side of a Wine test run: Wine's mapping between Windows and Unix file names, and
// starting Unix programs. Wine only; underWine() tells.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/utf.h"

namespace dx::test {

// Wine's own exports for mapping between Windows and Unix file names; absent on Windows. Both
// return a buffer from the process heap.
using UnixFileNameFn = char*(__cdecl*)(const wchar_t*);
using DosFileNameFn = wchar_t*(__cdecl*)(const char*);

template <class Fn>
inline Fn wineExport(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

inline bool underWine() {
    return wineExport<UnixFileNameFn>("wine_get_unix_file_name") != nullptr;
}

inline std::string unixFileName(const std::string& windowsPath) {
    const auto toUnix = wineExport<UnixFileNameFn>("wine_get_unix_file_name");
    char* name = toUnix(toWide(windowsPath).c_str());
    if (name == nullptr)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

inline std::wstring dosFileName(const char* unixPath) {
    const auto toDos = wineExport<DosFileNameFn>("wine_get_dos_file_name");
    wchar_t* name = toDos(unixPath);
    if (name == nullptr)
        return {};
    std::wstring result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a Unix program under Wine (Wine executes a non-PE image as a Unix process) and waits
// until `done` holds: Wine hands back no process handle for a Unix process, so its effect is
// what can be waited for.
template <class Done>
bool runUnix(const char* program, const std::vector<std::string>& args, Done done,
             int waitMilliseconds = 10'000) {
    std::wstring commandLine = L"\"" + toWide(program) + L"\"";
    for (const std::string& arg : args)
        commandLine += L" \"" + toWide(arg) + L"\"";
    const std::wstring image = dosFileName(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    for (int waited = 0; waited < waitMilliseconds; waited += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

}  // namespace dx::test
