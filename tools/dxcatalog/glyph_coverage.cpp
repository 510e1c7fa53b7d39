/*
 * Collects the characters that the catalog's translations draw, together with the keys that use
 * them, and looks each one up in the character map of each font. The catalog and all fonts are
 * read before any checking, so an unreadable file ends the check with an error instead of a
 * partial report. The collected keys are views tied to the catalog's records, which stay alive
 * until the report is written. The maps are filled in the order of the fonts and share their
 * index.
 */
#include "tools/dxcatalog/glyph_coverage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "common/utf.h"
#include "tools/dxcatalog/catalog_reader.h"
#include "tools/dxcatalog/character_map.h"

namespace dx::dxcatalog {
namespace {

// At most this many keys are named per missing character; the rest are counted.
constexpr size_t kKeysShown = 10;

// Covers 0x00-0x1F and 0x7F-0x9F. The space (0x20) and the no-break space (0xA0) lie outside, so
// the fonts must have them.
bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// The drawn text of a translation: a header-form text (first byte 0x80-0xBF) starts after its
// three header bytes, which the game reads as markup.
std::string_view drawnText(std::string_view translation) {
    // Bytes 0x80-0xBF only continue a character in UTF-8 and cannot begin one, so plain UTF-8 text
    // is never taken for a header form. The minimum keeps substr in range: a two-byte text gives
    // an empty one.
    if (!translation.empty() && static_cast<unsigned char>(translation[0]) >= 0x80 &&
        static_cast<unsigned char>(translation[0]) <= 0xBF)
        return translation.substr(std::min<size_t>(3, translation.size()));
    return translation;
}

// The code points of valid UTF-8 text.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> codes;
    for (size_t i = 0; i < text.size();) {
        // The lead byte tells the length, and 0x7F >> length masks out its length bits. For C3 A9
        // the length is 2, C3 & 1F is 3, and 3 << 6 | 29 is E9 (U+00E9). The following bytes are
        // read without a bounds check, so the caller must have validated the text.
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += length;
    }
    return codes;
}

// The reverse of codePoints for one character. The branches write everything but the last byte of
// a longer form, which is added at the end: U+20AC gives E2 and 82 in its branch, then AC.
std::string utf8Of(char32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    if (code >= 0x80)
        out += static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

std::string codeName(char32_t code) {
    // The longest name, U+10FFFF, takes nine bytes with its zero byte; shorter codes are padded,
    // as in U+00E9.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
    return buffer;
}

}  // namespace

std::expected<GlyphCoverage, std::string> checkGlyphCoverage(const NamedFile& catalog,
                                                             const std::vector<NamedFile>& fonts) {
    auto records = readCatalog(catalog.bytes);
    if (!records)
        return std::unexpected(catalog.name + ": " + records.error());
    std::vector<CharacterMap> maps;
    for (const NamedFile& font : fonts) {
        auto map = CharacterMap::read(font.bytes);
        if (!map)
            return std::unexpected(font.name + ": " + map.error());
        maps.push_back(std::move(*map));
    }

    // Every drawn character with the keys whose translations use it, each key once, and the keys
    // whose translations cannot be read.
    struct Users {
        // The last record seen is enough to list a key once, because all variants of a record are
        // visited in a row.
        std::vector<std::string_view> keys;
        const RawRecord* last = nullptr;
    };
    std::map<char32_t, Users> users;
    // A set, so a key with several unreadable variants is reported once.
    std::set<std::string_view> notUtf8;
    for (const RawRecord& record : *records) {
        for (const RawVariant& variant : record.variants) {
            const std::string_view text = drawnText(variant.translation);
            if (!isValidUtf8(text)) {
                notUtf8.insert(record.key);
                // Skips this variant alone; the key's other variants are still checked.
                continue;
            }
            for (char32_t code : codePoints(text)) {
                if (isControl(code))
                    continue;
                Users& user = users[code];
                if (user.last != &record) {
                    user.last = &record;
                    user.keys.push_back(record.key);
                }
            }
        }
    }

    GlyphCoverage result;
    // Unreadable text settles this before any font is looked at; the loop below can turn it to
    // false but never back to true.
    result.complete = notUtf8.empty();
    std::string& report = result.report;
    for (size_t f = 0; f < fonts.size(); ++f) {
        // Filled from an ordered map, so the characters are listed by ascending code point.
        std::vector<char32_t> missing;
        for (const auto& [code, user] : users)
            if (!maps[f].has(code))
                missing.push_back(code);
        if (missing.empty()) {
            report += fonts[f].name + " has all " + std::to_string(users.size()) +
                      " characters of the translations.\n";
            continue;
        }
        result.complete = false;
        report += fonts[f].name + " lacks " + std::to_string(missing.size()) + " character" +
                  (missing.size() == 1 ? "" : "s") + " of the translations:\n";
        for (char32_t code : missing) {
            std::vector<std::string_view> keys = users[code].keys;
            std::sort(keys.begin(), keys.end());
            report += "  " + codeName(code) + " \"" + utf8Of(code) + "\" used by ";
            // With 13 keys, the first ten in sorted order are named and "and 3 more keys" follows.
            for (size_t k = 0; k < keys.size() && k < kKeysShown; ++k)
                report += (k == 0 ? "" : ", ") + std::string(keys[k]);
            if (keys.size() > kKeysShown)
                report += " and " + std::to_string(keys.size() - kKeysShown) + " more keys";
            report += "\n";
        }
    }
    for (std::string_view key : notUtf8)
        report += "The translation of " + std::string(key) +
                  " is not UTF-8 text, so its characters cannot be checked.\n";
    if (!result.complete)
        report +=
            "The game draws an empty box for each missing character: add it to the fonts or "
            "change the translations.\n";
    return result;
}

}  // namespace dx::dxcatalog
