/*
 * Uses a named mutex, tied to user and logon session, to detect a running installer, and finds
 * that installer's window by class or title.
 */
#include "installer/shell/single_instance.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

#include "common/utf.h"
#include "installer/shell/installer_window.h"

namespace dx {

std::string singleInstanceName() {
    std::string sid;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // This first call only asks for the needed buffer size.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        LPWSTR text = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            sid = fromWide(text);
            LocalFree(text);
        }
        CloseHandle(token);
    }
    // If the SID cannot be read, the name simply ends at the dash.
    return "Local\\Dorvex-Installer-" + sid;
}

std::optional<SingleInstance> SingleInstance::claim() {
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, toWide(singleInstanceName()).c_str()));
    // Creation also succeeds when the mutex exists; only the last error tells. If creation fails,
    // the installer still starts, with an empty handle.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS)
        return std::nullopt;
    return SingleInstance(std::move(mutex));
}

void bringRunningInstallerToFront(const std::string& title) {
    HWND window = FindWindowW(kInstallerWindowClass, nullptr);
    // "#32770" is the system's dialog class, so this finds the message box of askToOpenInBrowser()
    // by its title.
    if (window == nullptr || !IsWindowVisible(window))
        window = FindWindowW(L"#32770", toWide("Dorvex - " + title).c_str());
    if (window == nullptr || !IsWindowVisible(window))
        return;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

}  // namespace dx
