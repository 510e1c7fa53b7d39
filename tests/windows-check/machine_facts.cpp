/*
 * Collects the machine facts as pairs of label and text, one helper for each kind of fact. System
 * functions that may be absent are looked up at run time, so the program still starts where they
 * do not exist, and registry values come back as optionals so that a missing one can be told from
 * zero or empty text. The helpers fold a failed query into their wording, such as "unknown", which
 * lets the list be built in one expression without error handling.
 */
#include "tests/windows-check/machine_facts.h"

#include <windows.h>

#include <cstdio>
#include <optional>

#include "common/utf.h"
#include "installer/shell/webview_runtime.h"

namespace dx::check {
namespace {

// The cast is unchecked: Fn must match the export's real signature and calling convention. The
// result is null when the library or the export is missing, so callers test it first. A library
// loaded here comes from the system folder only and is not released, which keeps the returned
// pointer valid.
template <class Fn>
Fn systemExport(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr)
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<Fn>(GetProcAddress(module, name)) : nullptr;
}

// Answers none for a missing value, for one that is not plain text and for one too long for the
// 512-character buffer. RegGetValueW ends the text with a null, so it can be read up to there.
std::optional<std::wstring> registryText(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[512];
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

// None means missing or of another type; a stored 0 comes back as 0, a difference virusScanning
// relies on.
std::optional<DWORD> registryNumber(HKEY root, const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The real version (GetVersionEx answers what the program's manifest declares), with the
// release name and update number Windows keeps in the registry.
std::string windowsVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto rtlGetVersion = systemExport<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOW info{};
    // The call needs the structure's size set beforehand, and it returns 0 on success.
    info.dwOSVersionInfoSize = sizeof info;
    if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0)
        return "unknown";
    // Windows 11 still reports 10.0; its builds start at 22000.
    std::string text =
        info.dwBuildNumber >= 22000 && info.dwMajorVersion == 10 ? "Windows 11" : "Windows";
    // For example, version 10.0 with build 22631 and update number 3007 becomes "Windows 11 10.0
    // build 22631.3007". The update number, release and edition are each left out when the
    // registry lacks them.
    text += " " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
            " build " + std::to_string(info.dwBuildNumber);
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    if (const auto update = registryNumber(HKEY_LOCAL_MACHINE, key, L"UBR"))
        text += "." + std::to_string(*update);
    if (const auto release = registryText(HKEY_LOCAL_MACHINE, key, L"DisplayVersion"))
        text += " (" + fromWide(*release) + ")";
    if (const auto edition = registryText(HKEY_LOCAL_MACHINE, key, L"EditionID"))
        text += ", " + fromWide(*edition);
    using WineVersionFn = const char*(__cdecl*)();
    if (const auto wine = systemExport<WineVersionFn>(L"ntdll.dll", "wine_get_version"))
        text += std::string(", under Wine ") + wine();
    return text;
}

std::string webViewRuntime() {
    const std::optional<WebViewRuntime> runtime = findWebViewRuntime();
    if (!runtime)
        return "not installed (none at version 86.0.616.0 or later)";
    const size_t slash = runtime->folder.find_last_of("\\/");
    return runtime->folder.substr(slash == std::string::npos ? 0 : slash + 1) + " in " +
           runtime->folder;
}

// Called once for each monitor. `data` is the address of the string in displayScales, which stays
// alive because the enumeration ends before that function returns. Returning TRUE asks for the
// next monitor.
BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& lines = *reinterpret_cast<std::string*>(data);
    MONITORINFOEXW info{};
    // The size tells GetMonitorInfoW that this is the extended structure, the one with the device
    // name.
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    const auto getDpi = systemExport<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    // 96 dpi is 100 %, so 144 dpi gives 144 * 100 / 96 = 150 %. The division is in whole numbers
    // and drops any fraction.
    UINT dpiX = 0, dpiY = 0;
    std::string scale = "unknown scale";
    if (getDpi != nullptr && SUCCEEDED(getDpi(monitor, 0 /* effective DPI */, &dpiX, &dpiY)))
        scale = std::to_string(dpiX * 100 / 96) + " % (" + std::to_string(dpiX) + " dpi)";
    // Coordinates can be negative for a monitor left of the primary one; the differences still
    // give its size, as from -1920 to 0 for a width of 1920.
    const RECT& area = info.rcMonitor;
    if (!lines.empty())
        lines += "; ";
    lines += fromWide(info.szDevice) + " " + std::to_string(area.right - area.left) + "x" +
             std::to_string(area.bottom - area.top) + " at " + scale;
    if (info.dwFlags & MONITORINFOF_PRIMARY)
        lines += " (primary)";
    return TRUE;
}

std::string displayScales() {
    std::string lines;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&lines));
    return lines.empty() ? "unknown (no monitor listed)" : lines;
}

// Windows Security Center's view of the antivirus products (wscapi, no rights needed), and
// Microsoft Defender's own real-time switch, which users may read.
std::string virusScanning() {
    std::string text;
    using HealthFn = HRESULT(WINAPI*)(DWORD, int*);
    const auto health = systemExport<HealthFn>(L"wscapi.dll", "WscGetSecurityProviderHealth");
    int state = -1;
    constexpr DWORD kAntivirusProvider = 0x4;  // WSC_SECURITY_PROVIDER_ANTIVIRUS
    if (health != nullptr && SUCCEEDED(health(kAntivirusProvider, &state))) {
        // Indexed by the state from 0 to 3; another number is printed as it is.
        static const char* const kStates[] = {"on (good)", "not monitored", "off or out of date",
                                              "snoozed"};
        text = "Security Center: antivirus ";
        text += state >= 0 && state <= 3 ? kStates[state] : "state " + std::to_string(state);
    } else {
        text = "Security Center: unknown";
    }
    const auto disabled = registryNumber(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows Defender\\Real-Time Protection",
        L"DisableRealtimeMonitoring");
    // Tells "switch not set" from "Defender not found": either of these two values being readable
    // counts as Defender being there.
    const bool defenderPresent =
        registryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows Defender",
                     L"ProductAppDataPath")
            .has_value() ||
        registryNumber(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows Defender",
                       L"IsServiceRunning")
            .has_value();
    text += "; Defender real-time protection: ";
    // A switch that is set decides alone, non-zero meaning off. Without one, the answer is "on (no
    // switch set)" if Defender was found, otherwise "unknown".
    text += disabled ? (*disabled != 0 ? "off" : "on")
                     : (defenderPresent ? "on (no switch set)" : "unknown");
    return text;
}

// Asks for the bytes available to the calling user, which a disk quota can make smaller than the
// drive's free space. 1610612736 bytes are shown as "1.5 GiB".
std::string freeSpace(const std::filesystem::path& folder) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GiB",
                  static_cast<double>(available.QuadPart) / (1024.0 * 1024 * 1024));
    return text;
}

std::string locale() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
    wchar_t ui[LOCALE_NAME_MAX_LENGTH] = L"";
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    // The display language comes as a language number; joined with the default sort order it forms
    // the locale number that this call turns into a name.
    LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), ui, LOCALE_NAME_MAX_LENGTH,
                     0);
    return "formats " + fromWide(name) + ", display language " + fromWide(ui) +
           ", ANSI code page " + std::to_string(GetACP()) + ", OEM code page " +
           std::to_string(GetOEMCP());
}

}  // namespace

bool underWine() {
    // ntdll is loaded in every Windows process, so its handle is there without loading anything.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

MachineFacts readMachineFacts(const std::filesystem::path& kitFolder) {
    // MAX_PATH + 1 characters is the longest answer GetTempPathW gives.
    wchar_t temp[MAX_PATH + 1] = L"";
    GetTempPathW(MAX_PATH + 1, temp);
    return {
        {"Windows", windowsVersion()},
        {"Web-view runtime", webViewRuntime()},
        {"Display scale", displayScales()},
        {"Real-time virus scanning", virusScanning()},
        {"Free space (kit folder)", freeSpace(kitFolder)},
        {"Free space (temp folder)", freeSpace(temp)},
        {"Locale", locale()},
    };
}

}  // namespace dx::check
