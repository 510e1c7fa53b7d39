/*
 * Parses PO text line by line into entries ready for the catalog. Comments, flags and strings
 * gather in one pending entry, which is closed when the next comment, msgctxt or msgid shows that
 * it has ended, or at the end of the text. Closing checks the key and both texts, decodes their
 * notation and adds the entry to the result. The first error is kept, stops the reading after its
 * line and is returned in place of the entries.
 */
#include "tools/dxcatalog/po_reader.h"

#include <optional>

#include "common/hex_digit.h"
#include "common/utf.h"

namespace dx::dxcatalog {
namespace {

// The message in finish() spells this limit out as 128, so change both together.
constexpr size_t kMaxKeyLength = 128;

// gettext's tools keep a string's bytes only when they are UTF-8 without byte 4 (its context
// separator) and without a zero byte.
bool gettextCarries(std::string_view text) {
    return isValidUtf8(text) && text.find('\0') == std::string_view::npos &&
           text.find('\x04') == std::string_view::npos;
}

// A carriage return is cut off only after text, where files with CRLF line ends leave one, since
// run() splits at '\n' alone.
std::string_view trimmed(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Good for one run: run() moves the entries out, and the line count and the pending entry are not
// reset. The text and the file name are referred to, not copied, and must outlive the reader.
class Reader {
  public:
    Reader(std::string_view text, const std::string& file, std::string* header)
        : text_(text), file_(file), header_(header) {}

    std::expected<std::vector<PoEntry>, std::string> run() {
        size_t pos = 0;
        // Position text_.size() is still allowed and gives an empty last line after a closing
        // '\n', which handleLine ignores. Without a closing '\n', pos ends one past the size and
        // the loop stops.
        while (pos <= text_.size() && error_.empty()) {
            size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos)
                end = text_.size();
            ++line_;
            handleLine(text_.substr(pos, end - pos));
            pos = end + 1;
        }
        // Nothing follows the last entry to close it, so it is closed here.
        if (error_.empty())
            finish();
        if (!error_.empty())
            return std::unexpected(error_);
        return std::move(entries_);
    }

  private:
    // Names the string that a following line of bare quotes continues.
    enum class Field { None, Context, Id, Str };

    struct Pending {
        bool started = false;
        int line = 0;
        // Optional, because an absent string and an empty one differ: msgid "" without msgctxt is
        // the PO header, no msgid at all is an error.
        std::optional<std::string> context, id, str;
        std::string comment;
        PoFlags flags;
        bool fuzzy = false, oldNotation = false;
    };

    void fail(int line, const std::string& message) {
        // Keeps the earliest error, which later ones may merely follow from.
        if (error_.empty())
            error_ = file_ + ":" + std::to_string(line) + ": " + message;
    }

    bool complete() const { return current_.id && current_.str; }

    // Ends the current entry when it is complete; an unfinished one is an error.
    void finish() {
        // Comments and flags with no entry after them, as at the end of a file, are dropped
        // without an error.
        if (!current_.started && !current_.context && !current_.id)
            return;
        if (!current_.id) {
            fail(current_.line, "msgctxt without msgid");
            return;
        }
        if (!current_.str) {
            fail(current_.line, "msgid without msgstr");
            return;
        }
        // The entry is taken out before it is checked, so the next one starts empty whichever way
        // this method ends. The reset is needed: an optional that was moved from still counts as
        // filled, and complete() would stay true.
        Pending done = std::move(current_);
        current_ = {};
        field_ = Field::None;
        // An empty msgid that does have a msgctxt is not the header; it reaches the "empty msgid"
        // error below.
        if (!done.context && done.id->empty()) {
            if (header_ != nullptr)
                *header_ = std::move(*done.str);
            return;  // the PO header
        }
        if (!done.context) {
            fail(done.line, "entry without msgctxt (the game key)");
            return;
        }
        const std::string& key = *done.context;
        if (key.empty() || key.size() > kMaxKeyLength) {
            fail(done.line,
                 "key must be 1 to 128 bytes long, this one has " + std::to_string(key.size()));
            return;
        }
        for (const char c : key) {
            // Holds for signed and unsigned char alike: a byte from 0x80 up is either negative, so
            // below 0x20, or above 0x7E.
            if (c < 0x20 || c > 0x7E) {
                fail(done.line, "key holds a byte outside printable ASCII");
                return;
            }
        }
        // Both texts are decoded before their size is tested, since the limits apply to the
        // decoded bytes. A fuzzy translation is decoded as well, so a mistake in it is still an
        // error.
        auto source = readPoText(*done.id);
        auto translation = readPoText(*done.str);
        if (!source || !translation) {
            fail(done.line, !source ? source.error() : translation.error());
            return;
        }
        if (source->empty()) {
            fail(done.line, "empty msgid: a variant needs a source text");
            return;
        }
        if (source->size() > 0x7FFF'FFFF || translation->size() > 0xFFFF'FFFF) {
            fail(done.line, "text too long for the catalog");
            return;
        }
        PoEntry entry;
        entry.file = file_;
        entry.line = done.line;
        entry.key = key;
        entry.source = std::move(*source);
        // A fuzzy entry keeps its source and its mark but has an empty translation, so users of
        // the entries see it as untranslated unless they look at the mark.
        if (!done.fuzzy)
            entry.translation = std::move(*translation);
        entry.comment = std::move(done.comment);
        entry.exact = done.flags.exact;
        entry.strict = done.flags.strict;
        entry.sourceIndexed = done.flags.sourceIndexed;
        entry.stale = done.flags.stale;
        entry.fuzzy = done.fuzzy;
        // Tests the strings as the file gives them, not the decoded ones: raw bytes written with
        // escapes count as old notation, while the newer notation for the same bytes passes.
        entry.oldNotation =
            done.oldNotation || !gettextCarries(*done.id) || !gettextCarries(*done.str);
        entries_.push_back(std::move(entry));
    }

    // Parses a quoted string with escapes; nullopt (and an error) when malformed.
    std::optional<std::string> parseString(std::string_view text) {
        text = trimmed(text);
        // The length test is needed because a single quote character would be both the first and
        // the last.
        if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
            fail(line_, "expected a string in double quotes");
            return std::nullopt;
        }
        const std::string_view body = text.substr(1, text.size() - 2);
        // Tested before the escapes are resolved, so \xHH and octal escapes can still produce
        // bytes that are not UTF-8.
        if (!isValidUtf8(body)) {
            fail(line_, "text is not UTF-8 (write raw bytes as \\xHH)");
            return std::nullopt;
        }
        std::string out;
        for (size_t i = 0; i < body.size(); ++i) {
            const char c = body[i];
            // The outer quotes are already off, so a bare quote here means more than one string on
            // the line, as in "a" "b".
            if (c == '"') {
                fail(line_, "unescaped double quote inside a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // Happens when the closing quote is itself escaped, as in "abc\".
            if (++i >= body.size()) {
                fail(line_, "string ends in a backslash");
                return std::nullopt;
            }
            switch (body[i]) {
                case '\\':
                    out += '\\';
                    break;
                case '"':
                    out += '"';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case '0':
                case '1':
                case '2':
                case '3':
                case '4':
                case '5':
                case '6':
                case '7': {
                    // One to three octal digits, as gettext reads them.
                    int value = 0;
                    size_t digits = 0;
                    // Stops at the third digit or the first character that is none: \101 is 65,
                    // \18 is byte 1 and then the character 8, and \400 is 256 and refused below.
                    while (digits < 3 && i < body.size() && body[i] >= '0' && body[i] <= '7') {
                        value = value * 8 + (body[i] - '0');
                        ++i;
                        ++digits;
                    }
                    // The digit loop stops one past the last digit, and the outer loop steps on by
                    // itself.
                    --i;
                    if (value > 0xFF) {
                        fail(line_, "octal escape above \\377");
                        return std::nullopt;
                    }
                    out += static_cast<char>(value);
                    break;
                }
                case 'x': {
                    // Takes exactly two digits, unlike C, which would read on: \x41B is byte 0x41
                    // followed by the letter B.
                    const int high = i + 1 < body.size() ? hexDigitValue(body[i + 1]) : -1;
                    const int low = i + 2 < body.size() ? hexDigitValue(body[i + 2]) : -1;
                    if (high < 0 || low < 0) {
                        fail(line_, "\\x needs two hexadecimal digits");
                        return std::nullopt;
                    }
                    out += static_cast<char>(high * 16 + low);
                    i += 2;
                    break;
                }
                default:
                    fail(line_, std::string("unknown escape \\") + body[i]);
                    return std::nullopt;
            }
        }
        return out;
    }

    // Sets the field only once the slot holds a value, so handleLine can append to the slot of the
    // current field without testing it.
    void startKeyword(std::optional<std::string>& slot, Field field, std::string_view rest) {
        std::optional<std::string> value = parseString(rest);
        if (!value)
            return;
        slot = std::move(value);
        field_ = field;
    }

    void handleLine(std::string_view raw) {
        const std::string_view line = trimmed(raw);
        if (line.empty())
            return;
        // Tested before the other comments, which would close the current entry or fail inside
        // one.
        if (line.starts_with("#~"))
            return;  // obsolete entry
        if (line.starts_with("#")) {
            // A comment belongs to the entry after it, so a complete entry is closed first and the
            // comment goes into a fresh one. Between msgctxt and msgstr there is no entry it could
            // belong to.
            if (complete())
                finish();
            else if (current_.context || current_.id) {
                fail(line_, "comment inside an entry");
                return;
            }
            // Other comments, such as "#:" references, close the entry before them and are
            // otherwise ignored.
            if (line.starts_with("#,"))
                readFlags(line.substr(2));
            else if (line.starts_with("#."))
                addComment(trimmed(line.substr(2)));
            else if (trimmed(line.substr(1)).starts_with("dx:"))
                readDxFlags(trimmed(line.substr(1)).substr(3));
            return;
        }
        if (line.starts_with("\"")) {
            std::optional<std::string>* slot = field_ == Field::Context ? &current_.context
                                               : field_ == Field::Id    ? &current_.id
                                               : field_ == Field::Str   ? &current_.str
                                                                        : nullptr;
            if (slot == nullptr) {
                fail(line_, "string without a keyword");
                return;
            }
            if (std::optional<std::string> more = parseString(line))
                **slot += *more;
            return;
        }
        // Stopping at a quote as well accepts msgid"text" without a space; the quote stays in the
        // rest for parseString.
        const size_t space = line.find_first_of(" \t\"");
        const std::string_view keyword = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space);
        if (keyword == "msgctxt") {
            if (complete())
                finish();
            // A complete entry was closed just above, so anything still set belongs to an
            // unfinished one.
            if (current_.context || current_.id) {
                fail(line_, "msgctxt inside an entry");
                return;
            }
            begin();
            startKeyword(current_.context, Field::Context, rest);
        } else if (keyword == "msgid") {
            if (complete())
                finish();
            if (current_.id) {
                fail(line_, "msgid without msgstr before it");
                return;
            }
            // With a msgctxt the entry has already begun, and its errors keep pointing to that
            // line.
            if (!current_.context)
                begin();
            startKeyword(current_.id, Field::Id, rest);
        } else if (keyword == "msgstr") {
            if (!current_.id || current_.str) {
                fail(line_, current_.str ? "second msgstr" : "msgstr without msgid");
                return;
            }
            startKeyword(current_.str, Field::Str, rest);
        } else if (keyword == "msgid_plural" || keyword.starts_with("msgstr[")) {
            fail(line_, "plural forms are not supported");
        } else {
            fail(line_, "unexpected text: " + std::string(keyword));
        }
    }

    // Leaves the comment and flags alone, as they were read from the lines above the keyword and
    // belong to this entry.
    void begin() {
        current_.started = true;
        current_.line = line_;
    }

    // Line breaks keep the comment's lines apart, and the first stays in front, where the coverage
    // report looks for the family name.
    void addComment(std::string_view text) {
        if (!current_.comment.empty())
            current_.comment += '\n';
        current_.comment += text;
    }

    // The "# dx:" comment's flags, added to the entry's.
    void readDxFlags(std::string_view words) {
        auto flags = readPoFlags(words);
        if (!flags) {
            fail(line_, flags.error());
            return;
        }
        // Flags are added and never cleared, so several "# dx:" lines and the old flags combine.
        current_.flags.exact = current_.flags.exact || flags->exact;
        current_.flags.strict = current_.flags.strict || flags->strict;
        current_.flags.sourceIndexed = current_.flags.sourceIndexed || flags->sourceIndexed;
        current_.flags.stale = current_.flags.stale || flags->stale;
    }

    // The "#," line: "fuzzy", and the flags of the notation before "# dx:".
    void readFlags(std::string_view flags) {
        // For "fuzzy, dx-exact" the first round takes "fuzzy" and the second " dx-exact", trimmed.
        // Names not known here, such as gettext's own "c-format", are passed over without an
        // error.
        while (!flags.empty()) {
            const size_t comma = flags.find(',');
            const std::string_view flag = trimmed(flags.substr(0, comma));
            bool* old = flag == "dx-exact"            ? &current_.flags.exact
                        : flag == "dx-strict"         ? &current_.flags.strict
                        : flag == "dx-source-indexed" ? &current_.flags.sourceIndexed
                        : flag == "dx-stale"          ? &current_.flags.stale
                                                      : nullptr;
            if (old != nullptr) {
                *old = true;
                current_.oldNotation = true;
            } else if (flag == "fuzzy") {
                current_.fuzzy = true;
            }
            if (comma == std::string_view::npos)
                break;
            flags.remove_prefix(comma + 1);
        }
    }

    std::string_view text_;
    const std::string& file_;
    std::string* header_;
    // Raised before each line is handled, so the first line is 1.
    int line_ = 0;
    std::string error_;
    Pending current_;
    Field field_ = Field::None;
    std::vector<PoEntry> entries_;
};

}  // namespace

std::expected<std::vector<PoEntry>, std::string> readPo(std::string_view text,
                                                        const std::string& file,
                                                        std::string* header) {
    // Cleared first, so a file without a PO header leaves it empty instead of holding the caller's
    // earlier text.
    if (header != nullptr)
        header->clear();
    return Reader(text, file, header).run();
}

}  // namespace dx::dxcatalog
