// Letter case of ASCII letters only, for names whose rules are ASCII (URL schemes, host names,
// Windows device and drive names): every other byte stays as it is, so UTF-8 sequences pass
// through untouched and no locale can fold "I" to "ı".
#pragma once

#include <string>
#include <string_view>

namespace dx {

constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with its ASCII capitals made small.
std::string lowerAscii(std::string_view text);

// Whether `a` and `b` are equal when ASCII letter case is ignored.
bool equalFoldAscii(std::string_view a, std::string_view b);

}  // namespace dx
