/*
 * Three independent queries of the running system, each giving a ready string, with "?" or an
 * empty string standing for failure.
 */
#include "installer/platform/system_facts.h"

#include <windows.h>

#include "common/utf.h"

namespace dx {

std::string windowsVersion() {
    // RtlGetVersion answers truthfully; GetVersionEx reports what the manifest declares.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // The call answers 0 on success; any other status, or a missing export, ends as "?".
    if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0)
        return "?";
    return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
           std::to_string(info.dwBuildNumber);
}

std::string displayScale() {
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return "?";
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        return "?";
    // Adding 48, half of 96, rounds to the nearest percent: 110 dpi gives 11048 / 96 = 115, where
    // plain division would give 114.
    return std::to_string((dpi * 100 + 48) / 96) + "%";
}

std::string ownProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and reported with the full buffer size, so only a
        // smaller length proves it whole.
        if (length < path.size()) {
            path.resize(length);
            return fromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace dx
