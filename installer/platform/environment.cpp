/*
 * Reads a variable by asking Windows again with a larger buffer until the value fits.
 */
#include "installer/platform/environment.h"

#include <windows.h>

#include "common/utf.h"

namespace dx {

std::string environmentVariable(std::string_view name) {
    const std::wstring wideName = toWide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                     static_cast<DWORD>(value.size()));
        // Zero means failure or an empty value; both give an empty string.
        if (length == 0)
            return {};
        // On success the length leaves out the NUL, so it stays below the buffer size.
        if (length < value.size()) {
            value.resize(length);
            return fromWide(value);
        }
        // Too small: `length` is the size needed, terminating NUL included.
        value.assign(length, L'\0');
    }
}

}  // namespace dx
