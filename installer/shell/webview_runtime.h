// Finding the installed web-view runtime (Microsoft Edge WebView2, evergreen, stable channel)
// without the SDK's loader library: its folder is the "EBWebView" value of the runtime's update
// client key, under HKEY_LOCAL_MACHINE (32-bit view) first, then HKEY_CURRENT_USER (per-user
// installs), and the library the window host loads lies below it at
// "EBWebView\x64\EmbeddedBrowserWebView.dll".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dx {

// The update client key of the runtime, as read under each hive (the machine-wide one through the
// 32-bit view's WOW6432Node path).
inline constexpr std::string_view kWebViewClientStateMachine =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\"
    "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view kWebViewClientStateUser =
    "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct WebViewRuntime {
    std::string folder;     // the runtime folder, whose last element is its version
    std::string clientDll;  // the library to load
};

// The first runtime, machine-wide before per-user, whose folder names a version at or above
// 86.0.616.0 (the first that has every interface the host uses) and whose library exists as a
// file; none when there is no such runtime.
std::optional<WebViewRuntime> findWebViewRuntime();

// Whether a version text "a.b.c.d" is at least 86.0.616.0.
bool isUsableWebViewVersion(std::string_view version);

}  // namespace dx
