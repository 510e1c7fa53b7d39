#include "common/po_escape.h"

#include "common/hex_digit.h"
#include "common/utf.h"

namespace dx {

std::string poEscape(std::string_view bytes) {
    const bool utf8 = isValidUtf8(bytes);
    static const char* digits = "0123456789abcdef";
    std::string out;
    // gettext reads every hexadecimal digit after "\x" into one escape: a digit right after an
    // escape is escaped too, so msgfmt and msgmerge read the same bytes as the PO reader.
    bool afterEscape = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool escapeDigit = afterEscape && hexDigitValue(c) >= 0;
        afterEscape = false;
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '"':
                out += "\\\"";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !utf8) || escapeDigit) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
            afterEscape = true;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace dx
