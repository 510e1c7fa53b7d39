// What the installer says when the web-view runtime is missing or does not start: a Turkish
// message box that offers to open the installer in the default browser instead.
#pragma once

#include <string>

namespace dx {

inline constexpr const char* kNoRuntimeMessage =
    "Bu bilgisayarda yükleyici penceresi için gereken Microsoft Edge WebView2 çalışma ortamı "
    "bulunamadı ya da başlatılamadı.\n\n"
    "Yükleyiciyi varsayılan tarayıcınızda açmak ister misiniz?";

// Shows the question with the window title "Dorvex - " + `title`; true when the user answers
// yes.
bool askToOpenInBrowser(const std::string& title);

}  // namespace dx
