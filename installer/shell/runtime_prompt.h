// What the installer says when the web-view runtime is missing or does not start: a Turkish
// message box that offers to open the installer in the default browser instead.
#pragma once

#include <string>

namespace dx {

inline constexpr const char* kNoRuntimeMessage =
    "Bu bilgisayarda yükleyici penceresi için gereken Microsoft Edge WebView2 çalışma ortamı "
    "bulunamadı ya da başlatılamadı.";
inline constexpr const char* kOpenInBrowserQuestion =
    "Yükleyiciyi varsayılan tarayıcınızda açmak ister misiniz?";

// The sentence that tells, after the runtime failed, where the support bundle `fileName` went.
std::string runtimeFailureBundleNote(const std::string& fileName, bool onDesktop);

// Shows the question with the window title "Dorvex - " + `title`, with `note` (when not empty) as
// a paragraph before the question; true when the user answers yes.
bool askToOpenInBrowser(const std::string& title, const std::string& note = {});

}  // namespace dx
