/*
 * Turns byte strings and record flags into the text of gettext PO entries and back. For writing,
 * appendPoEntry puts out flags and comments, then passes the key through poEscape and the source
 * and translation through poText, which itself ends in poEscape. For reading, readPoText undoes
 * the marker notation but not the backslash escapes, which must already be resolved. One table of
 * flag words serves both directions, and no state is kept between calls.
 */
#include "common/po_notation.h"

#include <algorithm>

#include "common/hex_digit.h"
#include "common/utf.h"

namespace dx {
namespace {

constexpr std::string_view kMarker = "\xEF\xB7\x90";  // U+FDD0 in UTF-8
constexpr size_t kHeaderLength = 3;
constexpr char kDigits[] = "0123456789abcdef";

// UTF-8 without the two bytes gettext cannot hold in a string: zero and its context separator.
bool gettextKeeps(std::string_view text) {
    return isValidUtf8(text) && text.find('\0') == std::string_view::npos &&
           text.find('\x04') == std::string_view::npos;
}

// An empty text counts as byte zero and so has no header.
bool beginsWithHeaderByte(std::string_view text) {
    const auto first = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    return first >= 0x80 && first <= 0xBF;
}

struct FlagWord {
    std::string_view word;
    bool PoFlags::*flag;
};

// appendPoEntry writes flags in this order; readPoFlags takes them in any order.
constexpr FlagWord kFlagWords[] = {
    {"exact", &PoFlags::exact},
    {"strict", &PoFlags::strict},
    {"source-indexed", &PoFlags::sourceIndexed},
    {"stale", &PoFlags::stale},
};

}  // namespace

std::string poEscape(std::string_view bytes) {
    // Decided for the whole string: a single invalid byte turns every byte from 0x80 up into an
    // escape.
    const bool utf8 = isValidUtf8(bytes);
    std::string out;
    // gettext reads every hexadecimal digit after "\x" into one escape: a digit right after an
    // escape is escaped too, so msgfmt and msgmerge read the same bytes as the PO reader.
    bool afterEscape = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool escapeDigit = afterEscape && hexDigitValue(c) >= 0;
        // Cleared before the switch, so the short escapes that continue leave it false. Byte 01
        // followed by "ab" becomes \x01\x61\x62, since each escaped digit sets it again.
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
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
            afterEscape = true;
        } else {
            out += c;
        }
    }
    return out;
}

std::string poText(std::string_view bytes) {
    const bool kept = gettextKeeps(bytes);
    // A text that already begins with the marker must not pass through plain, or readPoText would
    // take its next characters for hexadecimal.
    if (kept && !bytes.starts_with(kMarker))
        return poEscape(bytes);
    // Bytes in hexadecimal: none for a text that merely begins with the marker, the header for a
    // header form whose text gettext keeps, else all of them.
    size_t hexLength = bytes.size();
    // The bytes 61 00 62 are not kept because of the zero and have no header byte, so all three
    // are written: "61 00 62|".
    if (kept)
        hexLength = 0;
    else if (bytes.size() >= kHeaderLength && beginsWithHeaderByte(bytes) &&
             gettextKeeps(bytes.substr(kHeaderLength)))
        hexLength = kHeaderLength;
    std::string out(kMarker);
    for (size_t i = 0; i < hexLength; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    out += '|';
    out += poEscape(bytes.substr(hexLength));
    return out;
}

std::expected<std::string, std::string> readPoText(std::string_view value) {
    if (!value.starts_with(kMarker))
        return std::string(value);
    std::string out;
    size_t pos = kMarker.size();
    // No hexadecimal part: the rest is returned as it stands, even if it begins with the marker.
    if (pos < value.size() && value[pos] == '|')
        return std::string(value.substr(pos + 1));
    while (true) {
        // Positions past the end count as invalid, so a value cut off before its "|" ends in the
        // error instead of being read beyond its end.
        const int high = pos < value.size() ? hexDigitValue(value[pos]) : -1;
        const int low = pos + 1 < value.size() ? hexDigitValue(value[pos + 1]) : -1;
        const char after = pos + 2 < value.size() ? value[pos + 2] : '\0';
        if (high < 0 || low < 0 || (after != ' ' && after != '|'))
            return std::unexpected(
                "after U+FDD0 a text needs its bytes as two-digit hexadecimal numbers separated "
                "by spaces, then \"|\" (\"8a 02 09|CAMPAIGN\")");
        out += static_cast<char>(high * 16 + low);
        pos += 3;
        // Only this first "|" separates; later ones belong to the text.
        if (after == '|')
            return out + std::string(value.substr(pos));
    }
}

std::expected<PoFlags, std::string> readPoFlags(std::string_view words) {
    PoFlags flags;
    while (!words.empty()) {
        const size_t start = words.find_first_not_of(" \t,");
        // Only separators were left, as after a trailing space.
        if (start == std::string_view::npos)
            break;
        words.remove_prefix(start);
        const std::string_view word = words.substr(0, words.find_first_of(" \t,"));
        words.remove_prefix(word.size());
        bool known = false;
        for (const FlagWord& flagWord : kFlagWords) {
            if (word == flagWord.word) {
                // A repeated word just sets its flag again.
                flags.*flagWord.flag = true;
                known = true;
            }
        }
        if (!known)
            return std::unexpected("unknown flag \"" + std::string(word) +
                                   "\" after \"# dx:\" (the flags are exact, strict, "
                                   "source-indexed and stale)");
    }
    return flags;
}

void appendPoEntry(std::string& out, const PoEntryText& entry) {
    out += '\n';
    bool anyFlag = false;
    for (const FlagWord& flagWord : kFlagWords) {
        if (!(entry.flags.*flagWord.flag))
            continue;
        out += anyFlag ? " " : "# dx: ";
        out += flagWord.word;
        anyFlag = true;
    }
    if (anyFlag)
        out += '\n';
    // An empty comment writes no line. For "a\nb" the ends are 1 and 3: a missing newline is
    // clamped to the size, and start then passes it.
    for (size_t start = 0; start < entry.comment.size();) {
        const size_t end = std::min(entry.comment.find('\n', start), entry.comment.size());
        out += "#. ";
        out += entry.comment.substr(start, end - start);
        out += '\n';
        start = end + 1;
    }
    out += "msgctxt \"";
    // The key gets escapes only, never the marker form.
    out += poEscape(entry.key);
    out += "\"\nmsgid \"";
    out += poText(entry.source);
    out += "\"\nmsgstr \"";
    out += poText(entry.translation);
    out += "\"\n";
}

}  // namespace dx
