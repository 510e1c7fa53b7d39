/*
 * Tries the inherited output handle first and turns to the parent's console when that handle is
 * missing or a write to it fails.
 */
#include "installer/shell/standard_output.h"

#include <windows.h>

#include <string>

#include "common/win32_handles.h"

namespace dx {
namespace {

bool writeAll(HANDLE handle, std::string_view text) {
    // WriteFile may take only part of the text, so each round drops what was written and goes on
    // with the rest.
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool writeStandardOutputLine(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    const HANDLE inherited = GetStdHandle(STD_OUTPUT_HANDLE);
    if (inherited != nullptr && inherited != INVALID_HANDLE_VALUE && writeAll(inherited, text))
        return true;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    // The standard handle was read before attaching, so the console's output is opened by name.
    const ScopedHandle console(CreateFileW(L"CONOUT$", GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
    if (!console)
        return false;
    return writeAll(console.get(), text);
}

}  // namespace dx
