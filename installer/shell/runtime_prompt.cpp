#include "installer/shell/runtime_prompt.h"

#include <windows.h>

#include "common/utf.h"

namespace dx {

bool askToOpenInBrowser(const std::string& title) {
    const int answer =
        MessageBoxW(nullptr, toWide(kNoRuntimeMessage).c_str(), toWide("Dorvex - " + title).c_str(),
                    MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND);
    return answer == IDYES;
}

}  // namespace dx
