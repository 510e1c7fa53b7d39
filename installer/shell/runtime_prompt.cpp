/*
 * Joins fixed Turkish sentences with the caller's text and shows them in a blocking message box,
 * converting to UTF-16 only for that call.
 */
#include "installer/shell/runtime_prompt.h"

#include <windows.h>

#include "common/utf.h"

namespace dx {

std::string runtimeFailureBundleNote(const std::string& fileName, bool onDesktop) {
    return std::string("Sorunu destek ekibimize bildirebilmeniz için bir destek paketi ") +
           (onDesktop ? "masaüstüne" : "İndirilenler klasörüne") + " kaydedildi: " + fileName;
}

bool askToOpenInBrowser(const std::string& title, const std::string& note) {
    std::string text = std::string(kNoRuntimeMessage) + "\n\n";
    if (!note.empty())
        text += note + "\n\n";
    text += kOpenInBrowserQuestion;
    // A box that cannot be shown returns 0, which counts as no.
    const int answer =
        MessageBoxW(nullptr, toWide(text).c_str(), toWide("Dorvex - " + title).c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND);
    return answer == IDYES;
}

}  // namespace dx
