// UTF-8 and UTF-16 conversion and letter-case folding.
//
// The code keeps text as UTF-8 in std::string; the Windows API edge converts with toWide/fromWide.
// Conversions never fail: ill-formed input is replaced by U+FFFD, one per maximal ill-formed
// subsequence (the Unicode recommendation, and what MultiByteToWideChar does on Windows).
#pragma once

#include <string>
#include <string_view>

namespace dx {

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// Decodes the code point at `pos` and moves `pos` past it. Ill-formed input gives U+FFFD and moves
// over its maximal ill-formed part (at least one byte); `valid` tells the two apart.
char32_t decodeUtf8(std::string_view text, size_t& pos, bool& valid);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool isValidUtf8(std::string_view text);

// Simple one-to-one lower-casing of the Latin, Greek and Cyrillic letters; every other code point,
// and every ill-formed byte, is kept as it is. "I" becomes "i" and "İ" becomes "i" as in the
// invariant culture, not the Turkish one: these are file names and keys, not prose.
std::string lowerUtf8(std::string_view text);

// Equality after lowerUtf8.
bool equalFold(std::string_view a, std::string_view b);

#ifdef _WIN32
inline std::wstring toWide(std::string_view text) {
    std::u16string converted = utf8ToUtf16(text);
    return std::wstring(converted.begin(), converted.end());
}

inline std::string fromWide(std::wstring_view text) {
    return utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}
#endif

}  // namespace dx
