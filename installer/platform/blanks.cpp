/*
 * Trims text by peeling one white-space character at a time off either end, where a character may
 * take one, two or three UTF-8 bytes. The two measuring helpers return that byte length, or 0 to
 * end the loops. Trimming works on views into the caller's text, so those results must not outlive
 * it; the folder and backslash functions return new strings.
 */
#include "installer/platform/blanks.h"

#include <cstddef>
#include <cstdint>

#include "installer/platform/paths.h"

namespace dx {
namespace {

bool isUnicodeSpace(uint32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the white space at the start of `text`; 0 when it does not start with any.
size_t leadingSpace(std::string_view text) {
    if (text.empty())
        return 0;
    if (isAsciiSpace(text[0]))
        return 1;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    if (text.size() >= 2 && byte(0) == 0xC2) {
        // The lead byte C2 stands for the bit 0x80: C2 A0 gives 0x20 here and U+00A0 below.
        const uint32_t c = byte(1) & 0x3F;
        return (byte(1) & 0xC0) == 0x80 && isUnicodeSpace(0x80 | c) ? 2 : 0;
    }
    if (text.size() >= 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80) {
        const uint32_t c =
            (uint32_t(byte(0) & 0x0F) << 12) | (uint32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        return isUnicodeSpace(c) ? 3 : 0;
    }
    return 0;
}

// Length of the white space at the end of `text`; 0 when it does not end with any.
size_t trailingSpace(std::string_view text) {
    if (text.empty())
        return 0;
    if (isAsciiSpace(text.back()))
        return 1;
    // The last two bytes of a three-byte space start with a continuation byte, which measures as
    // 0, so the loop goes on to length 3.
    for (size_t length : {size_t(2), size_t(3)}) {
        if (text.size() >= length && leadingSpace(text.substr(text.size() - length)) == length)
            return length;
    }
    return 0;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (size_t n = leadingSpace(text))
        text.remove_prefix(n);
    while (size_t n = trailingSpace(text))
        text.remove_suffix(n);
    return text;
}

std::string_view stripQuotesAndBlanks(std::string_view text) {
    text = trimBlanks(text);
    // Blanks went first so that a quote behind them is reached; blanks inside the quotes stay.
    while (text.starts_with('"'))
        text.remove_prefix(1);
    while (text.ends_with('"'))
        text.remove_suffix(1);
    return text;
}

std::string storeFolderText(std::string_view text) {
    const std::string_view value = stripQuotesAndBlanks(text);
    if (value.empty())
        return {};
    std::string folder = cleanPath(value);
    if (folder == ".")
        return {};
    return folder;
}

std::string singleBackslashes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // Skipping the partner keeps pairs apart: four backslashes become two, and three also
        // become two.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\')
            ++i;
    }
    return result;
}

}  // namespace dx
