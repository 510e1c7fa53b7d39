/*
 * Decodes, encodes and lower-cases text one code point at a time. decodeUtf8 is the single reader
 * of UTF-8: the UTF-16 conversion, the well-formedness check and the lower-casing loop over it,
 * handing back the same `pos` until it reaches the end of the text. appendUtf8 is the matching
 * writer, used by utf16ToUtf8 and lowerUtf8. equalFold rests on lowerUtf8, so a change to the case
 * rules also changes which names count as equal. Nothing is kept between calls.
 */
#include "common/utf.h"

#include <cstdint>

namespace dx {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// `pos` must be below text.size(), because the lead byte is read without a check; the loops that
// call this test it first.
char32_t decodeUtf8(std::string_view text, size_t& pos, bool& valid) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    valid = false;
    if (lead < 0x80) {
        ++pos;
        valid = true;
        return lead;
    }
    size_t length;
    char32_t cp;
    // Only the second byte has a range that depends on the lead; later bytes are always held to
    // 0x80..0xBF.
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 are left out because two-byte forms starting with them could only spell values
    // below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        // A stray continuation byte, 0xC0, 0xC1 or anything from 0xF5 up cannot start a sequence,
        // so just that byte is passed.
        ++pos;
        return kReplacement;
    }
    // `i` counts the accepted bytes, lead included. A refused byte is not counted, so the next
    // call reads it as a lead: E2 82 41 moves `pos` by 2 and gives U+FFFD, then 41 decodes as "A".
    size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= text.size())
            break;
        const uint8_t b = byte(pos + i);
        const uint8_t lo = i == 1 ? low : 0x80;
        const uint8_t hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            break;
        // Each byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += i;
    if (i < length)
        return kReplacement;
    valid = true;
    return cp;
}

// The value is not checked. A surrogate would come out as three bytes that decodeUtf8 refuses,
// which is why utf16ToUtf8 replaces lone surrogates before calling this.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

bool inRange(char32_t cp, char32_t first, char32_t last) {
    return cp >= first && cp <= last;
}

// Blocks where upper and lower case alternate: the upper-case letter sits at the even (or odd)
// position and its lower-case partner follows it.
bool isPairedUpper(char32_t cp, char32_t first, char32_t last, bool upperIsEven) {
    return inRange(cp, first, last) && ((cp % 2 == 0) == upperIsEven);
}

char32_t lowerCodePoint(char32_t cp) {
    if (inRange(cp, U'A', U'Z'))
        return cp + 32;
    if (cp < 0xC0)
        return cp;
    // U+00D7 is the multiplication sign in the middle of the capitals; adding 32 would turn it
    // into the division sign.
    if (inRange(cp, 0xC0, 0xDE) && cp != 0xD7)
        return cp + 32;
    if (cp == 0x130)
        return U'i';
    // The partner of U+0178 lies back in Latin-1, so the step of one used for its neighbours does
    // not apply.
    if (cp == 0x178)
        return 0xFF;
    // The ranges are split where the parity of the capitals flips: U+0100 is an even capital,
    // U+0141 an odd one that becomes U+0142. Joining two ranges would shift letters that are
    // already lower case.
    if (isPairedUpper(cp, 0x100, 0x12F, true) || isPairedUpper(cp, 0x132, 0x137, true) ||
        isPairedUpper(cp, 0x139, 0x148, false) || isPairedUpper(cp, 0x14A, 0x177, true) ||
        isPairedUpper(cp, 0x179, 0x17E, false))
        return cp + 1;
    // Greek
    if (cp == 0x386)
        return 0x3AC;
    if (inRange(cp, 0x388, 0x38A))
        return cp + 37;
    if (cp == 0x38C)
        return 0x3CC;
    if (inRange(cp, 0x38E, 0x38F))
        return cp + 63;
    // U+03A2 is an unassigned gap; shifted by 32 it would land on the final sigma, U+03C2.
    if (inRange(cp, 0x391, 0x3AB) && cp != 0x3A2)
        return cp + 32;
    // Cyrillic
    if (inRange(cp, 0x400, 0x40F))
        return cp + 80;
    if (inRange(cp, 0x410, 0x42F))
        return cp + 32;
    if (isPairedUpper(cp, 0x460, 0x481, true) || isPairedUpper(cp, 0x48A, 0x4BF, true) ||
        isPairedUpper(cp, 0x4C1, 0x4CE, false) || isPairedUpper(cp, 0x4D0, 0x52F, true))
        return cp + 1;
    // This capital stands outside the pairs: its partner comes after the whole U+04C1..U+04CE run.
    if (cp == 0x4C0)
        return 0x4CF;
    // Latin Extended Additional (Vietnamese and others)
    if (isPairedUpper(cp, 0x1E00, 0x1E95, true) || isPairedUpper(cp, 0x1EA0, 0x1EFF, true))
        return cp + 1;
    // Full-width Latin
    if (inRange(cp, 0xFF21, 0xFF3A))
        return cp + 32;
    return cp;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a UTF-8 sequence takes at least as many bytes as its UTF-16 form takes
    // units.
    out.reserve(text.size());
    size_t pos = 0;
    bool valid;
    while (pos < text.size()) {
        const char32_t cp = decodeUtf8(text, pos, valid);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it; at the end of the text or
        // before anything else it falls to the next branch and is replaced.
        if (inRange(cp, 0xD800, 0xDBFF) && i + 1 < text.size() &&
            inRange(text[i + 1], 0xDC00, 0xDFFF)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (inRange(cp, 0xD800, 0xDFFF)) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    size_t pos = 0;
    bool valid = true;
    while (pos < text.size() && valid)
        decodeUtf8(text, pos, valid);
    return valid;
}

std::string lowerUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    bool valid;
    while (pos < text.size()) {
        const size_t start = pos;
        const char32_t cp = decodeUtf8(text, pos, valid);
        // Ill-formed bytes are copied from the input, not written as U+FFFD, so two names that
        // differ only in such bytes stay different in equalFold.
        if (valid)
            appendUtf8(out, lowerCodePoint(cp));
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

bool equalFold(std::string_view a, std::string_view b) {
    // Lengths cannot be compared beforehand, since folding may change them: U+0130 takes two bytes
    // and its "i" one.
    return lowerUtf8(a) == lowerUtf8(b);
}

}  // namespace dx
