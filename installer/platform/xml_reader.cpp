/*
 * Checks that a document in memory is well-formed XML and hands each element's start tag, its
 * names resolved to namespaces, to a callback. The bytes first become UTF-8 text with checked
 * characters and plain "\n" line ends; a parser then moves one position through that text,
 * starting behind the XML declaration. Open elements and namespace bindings are kept on explicit
 * stacks, not in recursion. The first fault ends the reading, so the callback may already have
 * received elements of a document that is refused in the end.
 */
#include "installer/platform/xml_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/utf.h"
#include "installer/platform/ascii.h"

namespace dx {
namespace {

// An element is refused when this many are already open, even if it is an empty one.
constexpr size_t kMaxDepth = 256;
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// The reason given for a document without a root element, which has an error text of its own.
constexpr std::string_view kNoRoot = "kök öğe yok";

// Names no line: it serves the faults found while decoding and in the declaration, before lines
// are counted.
Error notWellFormed(std::string_view reason) {
    return errorf("xml: belge iyi biçimli değil (%s)", reason);
}

bool isLetter(char c) {
    return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters an XML document may hold.
bool isXmlChar(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon counts as a name character here; isQualifiedName later limits where it may stand.
bool isNameStart(char32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The code points of windows-1252's bytes 0x80 to 0x9F (0 for its five unassigned bytes).
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Expects the name in lower case, as readDeclaration returns it.
bool namesUtf16(std::string_view encoding) {
    return encoding == "utf-16" || encoding == "utf-16le" || encoding == "utf-16be" ||
           encoding == "unicode";
}

// A document in UTF-16 as UTF-8. An odd byte count and an unpaired surrogate are refused.
Result<std::string> utf16Text(std::string_view bytes, bool bigEndian) {
    // Checked first because the loop below takes the bytes in pairs.
    if (bytes.size() % 2 != 0)
        return fail(notWellFormed("UTF-16 belgenin son karakteri eksik"));
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<uint8_t>(bytes[2 * i]);
        const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
        // In little-endian order the bytes 3C 00 give 0x00 << 8 | 0x3C, which is "<".
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    for (size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
        // A high unit followed by a low one is a pair. The extra step passes over the low unit,
        // which would be refused as unpaired on the next turn.
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            return fail(notWellFormed("UTF-16 belgede eşsiz vekil karakter"));
    }
    return utf16ToUtf8(units);
}

// The XML declaration at the start of a text whose first characters are ASCII (the declaration
// can hold no other): where it ends (0 when there is none) and the encoding it names.
struct Declaration {
    size_t end = 0;
    std::string encoding;
};

// Reads version, encoding and standalone in that fixed order, with one position shared by the
// lambdas. The version is required, the other two may be left out, and the encoding comes back in
// lower case.
Result<Declaration> readDeclaration(std::string_view text) {
    // The blank after "<?xml" tells a declaration from an instruction such as "<?xml-stylesheet";
    // the size test guards text[5].
    if (!text.starts_with("<?xml") || text.size() < 6 || !isBlank(text[5]))
        return Declaration{};
    size_t at = 5;
    const auto skipBlanks = [&] {
        const size_t from = at;
        while (at < text.size() && isBlank(text[at]))
            ++at;
        return at > from;
    };
    // One `name="value"` after a blank: true when read, false when the next name is another one.
    const auto pseudoAttribute = [&](std::string_view name,
                                     std::string_view& value) -> Result<bool> {
        const size_t from = at;
        if (!skipBlanks() || !text.substr(at).starts_with(name)) {
            // Goes back to before the blanks, so that the call for the next name still finds the
            // blank it requires.
            at = from;
            return false;
        }
        at += name.size();
        skipBlanks();
        if (at >= text.size() || text[at] != '=')
            return fail(notWellFormed("XML bildirimi hatalı"));
        ++at;
        skipBlanks();
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return fail(notWellFormed("XML bildirimi hatalı"));
        // Only the quote that opened the value closes it, so the other kind may stand inside.
        const size_t close = text.find(text[at], at + 1);
        if (close == std::string_view::npos)
            return fail(notWellFormed("XML bildirimi hatalı"));
        value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        return true;
    };
    std::string_view version, encoding, standalone;
    Result<bool> read = pseudoAttribute("version", version);
    if (!read)
        return fail(std::move(read.error()));
    // Needs "1." and at least one digit: "1.0" and "1.10" pass, "1." and "2.0" do not.
    const bool versionOk = *read && version.size() > 2 && version.starts_with("1.") &&
                           std::all_of(version.begin() + 2, version.end(),
                                       [](char c) { return c >= '0' && c <= '9'; });
    if (!versionOk)
        return fail(notWellFormed("XML bildiriminde sürüm yok ya da hatalı"));
    if (read = pseudoAttribute("encoding", encoding); !read)
        return fail(std::move(read.error()));
    // Here `*read` tells whether an encoding was given; leaving it out is fine, an empty name is
    // not.
    const bool encodingOk = !*read || (!encoding.empty() && isLetter(encoding[0]) &&
                                       std::all_of(encoding.begin(), encoding.end(), [](char c) {
                                           return isLetter(c) || (c >= '0' && c <= '9') ||
                                                  c == '.' || c == '_' || c == '-';
                                       }));
    if (!encodingOk)
        return fail(notWellFormed("XML bildiriminde kodlama adı hatalı"));
    if (read = pseudoAttribute("standalone", standalone); !read)
        return fail(std::move(read.error()));
    if (*read && standalone != "yes" && standalone != "no")
        return fail(notWellFormed("XML bildirimi hatalı"));
    skipBlanks();
    if (!text.substr(at).starts_with("?>"))
        return fail(notWellFormed("XML bildirimi hatalı"));
    // The end lies behind "?>" and is an offset into the text as passed in, before line ends are
    // changed.
    return Declaration{at + 2, lowerAscii(encoding)};
}

// The document as UTF-8, its declaration's end, and the characters checked: every one must be
// one XML allows. Line ends become "\n", as XML reads them.
struct DocumentText {
    std::string text;
    size_t declarationEnd = 0;
};

// The first bytes show whether the document is UTF-16; otherwise its declaration is readable as it
// stands and names the encoding. Both ways lead to one pass that checks the characters and the
// line ends.
Result<DocumentText> documentText(std::string_view bytes) {
    std::string text;
    Declaration declaration;
    // Without a byte order mark, the side on which "<" has its zero byte gives the order. The
    // explicit length is needed because a plain literal would end at the zero.
    const bool littleEndian =
        bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("<\0", 2));
    const bool bigEndian =
        bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2));
    if (littleEndian || bigEndian) {
        // Of the four accepted openings only the byte order marks begin with neither "<" nor a
        // zero byte, so a document without a mark keeps its first character.
        if (!bytes.starts_with('<') && !bytes.starts_with('\0'))
            bytes.remove_prefix(2);
        Result<std::string> decoded = utf16Text(bytes, bigEndian);
        if (!decoded)
            return fail(std::move(decoded.error()));
        text = std::move(*decoded);
        // Read from the decoded text, so that the declaration's end counts UTF-8 bytes and not
        // UTF-16 units.
        Result<Declaration> read = readDeclaration(text);
        if (!read)
            return fail(std::move(read.error()));
        declaration = std::move(*read);
        if (!declaration.encoding.empty() && !namesUtf16(declaration.encoding))
            return fail(notWellFormed("bildirilen kodlama belgenin kodlaması değil"));
    } else {
        const bool byteOrderMark = bytes.starts_with("\xEF\xBB\xBF");
        if (byteOrderMark)
            bytes.remove_prefix(3);
        Result<Declaration> read = readDeclaration(bytes);
        if (!read)
            return fail(std::move(read.error()));
        declaration = std::move(*read);
        const std::string_view name = declaration.encoding;
        // A document that names no encoding is taken as UTF-8; whether its bytes are valid shows
        // in the pass below.
        if (name.empty() || name == "utf-8") {
            text = bytes;
        } else if (byteOrderMark || namesUtf16(name)) {
            return fail(notWellFormed("bildirilen kodlama belgenin kodlaması değil"));
        } else if (name == "us-ascii" || name == "ascii") {
            if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }))
                return fail(notWellFormed("ASCII belgede ASCII olmayan bayt"));
            text = bytes;
        } else if (name == "iso-8859-1" || name == "latin1" || name == "windows-1252" ||
                   name == "cp1252") {
            const bool windows = name == "windows-1252" || name == "cp1252";
            for (const char byte : bytes) {
                const auto b = static_cast<unsigned char>(byte);
                // Byte 0x80 becomes U+20AC in windows-1252 and U+0080 in iso-8859-1. The
                // declaration is ASCII and keeps its length here, so its end stays a correct
                // offset into `text`.
                const char32_t c =
                    windows && b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
                if (c == 0)
                    return fail(notWellFormed("windows-1252'de tanımsız bayt"));
                appendUtf8(text, c);
            }
        } else {
            return fail(errorf("xml: desteklenmeyen kodlama %q", declaration.encoding));
        }
    }

    std::string normalized;
    normalized.reserve(text.size());
    size_t line = 1;
    for (size_t at = 0; at < text.size();) {
        const size_t from = at;
        bool valid = true;
        const char32_t c = decodeUtf8(text, at, valid);
        if (!valid || !isXmlChar(c))
            return fail(errorf("xml: belge iyi biçimli değil (satır %d: %s)", line,
                               valid ? "izin verilmeyen karakter" : "geçersiz UTF-8"));
        if (c == '\r') {
            normalized += '\n';
            // `at` is already behind the "\r"; a "\n" that follows is skipped, so "\r\n" and a
            // lone "\r" both leave one "\n".
            at += at < text.size() && text[at] == '\n';
        } else {
            normalized.append(text, from, at - from);
        }
        // A "\r\n" counts once, since its "\n" was skipped above.
        line += c == '\n' || c == '\r';
    }
    // Where the declaration ends in the normalized text: each "\r\n" before it became one "\n".
    size_t end = declaration.end;
    // A declaration ending at 40 with one "\r\n" inside ends at 39 in the normalized text. No pair
    // can straddle the end, as the last character is ">"; without a declaration the loop does not
    // run.
    for (size_t at = 0; at + 1 < declaration.end; ++at)
        end -= text[at] == '\r' && text[at + 1] == '\n';
    return DocumentText{std::move(normalized), end};
}

// The well-formedness check and the elements' start tags over the normalized text.
class Parser {
  public:
    // Keeps a view of the text and a reference to the callback, so both must outlive the parser.
    // The names on its stacks are views into the same text.
    Parser(std::string_view text, const std::function<void(const XmlElement&)>& onElement)
        : s_(text), onElement_(onElement) {}

    // Meant for one call per parser: only the position is set here, the stacks and the reason are
    // not reset.
    Status run(size_t start) {
        at_ = start;
        if (document())
            return {};
        if (reason_ == kNoRoot)
            return fail(Error("xml: kök öğe yok"));
        const size_t line =
            1 + static_cast<size_t>(
                    std::count(s_.begin(), s_.begin() + static_cast<ptrdiff_t>(faultAt_), '\n'));
        return fail(errorf("xml: belge iyi biçimli değil (satır %d: %s)", line, reason_));
    }

  private:
    struct Open {
        // The name as written, prefix included, because the end tag must repeat it exactly.
        std::string_view name;
        size_t bindings;  // namespace bindings its start tag added
    };
    // The name is a view into the text; the value is a copy, since references and blanks in it are
    // replaced.
    struct RawAttribute {
        std::string_view name;
        std::string value;
    };

    // Returns false so that a check can end with `return fault(...)`. The current position becomes
    // the place of the fault, which is why some callers move `at_` first. A caller that gets false
    // must return it without another fault, or the reason is overwritten.
    bool fault(std::string reason) {
        reason_ = std::move(reason);
        faultAt_ = std::min(at_, s_.size());
        return false;
    }
    // `at_` may equal the size of the text, where nothing matches, but must not pass it: substr
    // would throw.
    bool startsWith(std::string_view token) const { return s_.substr(at_).starts_with(token); }
    bool skipBlanks() {
        const size_t from = at_;
        while (at_ < s_.size() && isBlank(s_[at_]))
            ++at_;
        return at_ > from;
    }

    // Drives the whole reading: what may stand before the root, the root's start tag, content
    // until the stack of open elements is empty, and what may follow.
    bool document() {
        if (!misc())
            return false;
        if (at_ >= s_.size())
            return fault(std::string(kNoRoot));
        // Tested before the general "<!" case to give its own message. Without a document type no
        // entities can be declared, so reference() needs only the predefined ones.
        if (startsWith("<!DOCTYPE"))
            return fault("belge türü bildirimi kabul edilmez");
        if (s_[at_] != '<' || startsWith("<!") || startsWith("</"))
            return fault("kök öğeden önce metin ya da beklenmeyen işaret");
        if (!startTag())
            return false;
        // An empty root such as "<a/>" is never put on the stack, so the loop is skipped;
        // otherwise the root's end tag ends it.
        while (!open_.empty())
            if (!content())
                return false;
        if (!misc())
            return false;
        return at_ >= s_.size() || fault("kök öğeden sonra içerik");
    }

    // Blanks, comments and processing instructions, as may stand around the root element.
    bool misc() {
        for (;;) {
            skipBlanks();
            if (startsWith("<!--")) {
                if (!comment())
                    return false;
            } else if (startsWith("<?")) {
                if (!processingInstruction())
                    return false;
            } else {
                return true;
            }
        }
    }

    // One piece of an open element's content.
    bool content() {
        // Called only while an element is open, so open_.back() exists. The end of the text here
        // means that element was not closed.
        if (at_ >= s_.size())
            return fault("kapanmamış öğe <" + std::string(open_.back().name) + ">");
        if (startsWith("</"))
            return endTag();
        if (startsWith("<!--"))
            return comment();
        if (startsWith("<![CDATA[")) {
            // The search starts behind the nine characters of "<![CDATA["; the section is skipped,
            // as text is not reported.
            const size_t end = s_.find("]]>", at_ + 9);
            if (end == std::string_view::npos)
                return fault("kapanmamış CDATA bölümü");
            at_ = end + 3;
            return true;
        }
        if (startsWith("<?"))
            return processingInstruction();
        // Comments and CDATA sections were taken above, so whatever still begins with "<!" has no
        // place in content.
        if (startsWith("<!"))
            return fault("içerikte beklenmeyen bildirim");
        if (s_[at_] == '<')
            return startTag();
        // The character is dropped, but the reference must still be a valid one.
        if (s_[at_] == '&')
            return reference(nullptr);
        // The text ends at the next markup or reference; searching from here for either keeps
        // the reading of a document linear in its size.
        const size_t end = s_.find_first_of("<&", at_);
        const size_t stop = end == std::string_view::npos ? s_.size() : end;
        // Looks only inside this run of text: "a]]>b" is refused, while the "]]>" of a later CDATA
        // section is not seen.
        const size_t cdataEnd = s_.substr(at_, stop - at_).find("]]>");
        if (cdataEnd != std::string_view::npos) {
            // Moves to the "]]>" so that the error names its line and not the line where the text
            // began.
            at_ += cdataEnd;
            return fault("metinde \"]]>\"");
        }
        at_ = stop;
        return true;
    }

    bool comment() {
        // Starts behind "<!--", so the opening's own dashes cannot close the comment. The first
        // "--" must be the closing one: "<!-- a -- b -->" and "<!-- a --->" are both refused.
        const size_t dashes = s_.find("--", at_ + 4);
        if (dashes == std::string_view::npos)
            return fault("kapanmamış yorum");
        if (dashes + 2 >= s_.size() || s_[dashes + 2] != '>') {
            at_ = dashes;
            return fault("yorumda \"--\"");
        }
        at_ = dashes + 3;
        return true;
    }

    bool processingInstruction() {
        at_ += 2;
        std::string_view target;
        if (!name(target) || target.find(':') != std::string_view::npos)
            return fault("işleme yönergesinin adı hatalı");
        // The real declaration lies before the start position, so an instruction with this name,
        // in whatever letter case, is misplaced.
        if (equalFoldAscii(target, "xml"))
            return fault("XML bildirimi yalnız belgenin başında olabilir");
        const size_t end = s_.find("?>", at_);
        if (end == std::string_view::npos)
            return fault("kapanmamış işleme yönergesi");
        // After the name comes either "?>" at once or a blank: "<?a?>" passes, "<?a+b?>" does not.
        if (end != at_ && !isBlank(s_[at_]))
            return fault("işleme yönergesinin adı hatalı");
        at_ = end + 2;
        return true;
    }

    // A Name (the text is well-formed UTF-8 by now).
    bool name(std::string_view& out) {
        const size_t from = at_;
        while (at_ < s_.size()) {
            size_t next = at_;
            bool valid = true;
            const char32_t c = decodeUtf8(s_, next, valid);
            // The first character follows the stricter rule: "a-1" is a name, "1a" and "-a" are
            // not. The position stays on the first character that does not belong to the name.
            if (!(at_ == from ? isNameStart(c) : isNameChar(c)))
                break;
            at_ = next;
        }
        out = s_.substr(from, at_ - from);
        return !out.empty();
    }

    // A name as namespaces allow it: no colon, or one between a prefix and a local name.
    static bool isQualifiedName(std::string_view name) {
        const size_t colon = name.find(':');
        size_t local = colon + 1;
        bool valid = true;
        // "a" and "p:a" pass; ":a", "p:", "p:a:b" and "p:1" do not. The decoding comes last
        // because it moves `local`.
        return colon == std::string_view::npos ||
               (colon > 0 && local < name.size() &&
                name.find(':', local) == std::string_view::npos &&
                isNameStart(decodeUtf8(name, local, valid)));
    }
    static std::string_view prefixOf(std::string_view name) {
        const size_t colon = name.find(':');
        return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    }
    static std::string_view localOf(std::string_view name) {
        // Without a colon find gives npos, and npos + 1 wraps to 0, so the whole name is returned;
        // "p:item" gives "item".
        return name.substr(name.find(':') + 1);
    }

    // The namespace a prefix stands for; none when it is not declared.
    std::optional<std::string_view> lookup(std::string_view prefix) const {
        if (prefix == "xml")
            return kXmlNamespace;
        // A prefix whose bindings were all taken back keeps an empty list, which counts as not
        // declared.
        if (const auto scope = scopes_.find(prefix);
            scope != scopes_.end() && !scope->second.empty())
            return std::string_view(scope->second.back());
        // Having no default namespace is normal and gives the empty one; only a named prefix can
        // be undeclared.
        if (prefix.empty())
            return std::string_view();
        return std::nullopt;
    }

    // A character or entity reference at "&"; its text is appended to `out` unless that is null.
    bool reference(std::string* out) {
        ++at_;
        if (startsWith("#")) {
            ++at_;
            const bool hex = startsWith("x");
            at_ += hex;
            char32_t value = 0;
            size_t digits = 0;
            for (; at_ < s_.size() && s_[at_] != ';'; ++at_, ++digits) {
                const char c = s_[at_];
                const int digit = c >= '0' && c <= '9'          ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                if (digit < 0)
                    return fault("karakter başvurusu hatalı");
                // "&#x41;" gives 4, then 4 * 16 + 1 = 65, an "A". The cap lies just above the last
                // code point: isXmlChar refuses it, and however many digits follow, the next
                // product still fits in 32 bits.
                value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
            }
            // Refuses "&#;" for its missing digits and "&#0;" because zero is not an XML
            // character.
            if (at_ >= s_.size() || digits == 0 || !isXmlChar(value))
                return fault("karakter başvurusu hatalı");
            ++at_;
            if (out != nullptr)
                appendUtf8(*out, value);
            return true;
        }
        std::string_view entity;
        // name() stops at the first foreign character, which must be the closing ";".
        if (!name(entity) || !startsWith(";"))
            return fault("varlık başvurusu hatalı");
        ++at_;
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
        for (const auto& [known, c] : kPredefined) {
            if (entity == known) {
                if (out != nullptr)
                    *out += c;
                return true;
            }
        }
        return fault("tanımsız varlık &" + std::string(entity) + ";");
    }

    bool attributeValue(std::string& out) {
        if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\''))
            return fault("öznitelik değeri tırnak içinde değil");
        const char quote = s_[at_++];
        for (;;) {
            if (at_ >= s_.size())
                return fault("öznitelik değeri kapanmıyor");
            const char c = s_[at_];
            if (c == quote) {
                ++at_;
                return true;
            }
            if (c == '<')
                return fault("öznitelik değerinde \"<\"");
            if (c == '&') {
                // The character goes straight into the value, so a quote written as "&quot;" does
                // not end it and "&lt;" is accepted where a bare "<" is not.
                if (!reference(&out))
                    return false;
                continue;
            }
            // A tab or line end typed in the value becomes a space, while one written as "&#10;"
            // came through reference() and stays. "\r" needs no test, as the normalized text holds
            // none.
            out += c == '\t' || c == '\n' ? ' ' : c;
            ++at_;
        }
    }

    // Reads the whole tag before resolving a name in it, then binds its namespaces, reports the
    // element and puts it on the stack.
    bool startTag() {
        ++at_;
        std::string_view tagName;
        if (!name(tagName) || !isQualifiedName(tagName))
            return fault("öğe adı hatalı");
        std::vector<RawAttribute> raw;
        bool empty = false;
        if (!attributes(tagName, raw, empty))
            return false;
        if (open_.size() >= kMaxDepth)
            return fault("öğeler 256 düzeyden derin iç içe");
        // The growth of `bound_` from here is the number of bindings this tag adds, which is what
        // has to be taken back later.
        const size_t boundBefore = bound_.size();
        // Bindings come first because a tag may use a prefix before declaring it, as in <p:a
        // xmlns:p="u">.
        if (!declareNamespaces(raw) || !report(tagName, raw))
            return false;
        // An empty element has no end tag to take its bindings back, so they go now.
        if (empty)
            unbind(bound_.size() - boundBefore);
        else
            open_.push_back({tagName, bound_.size() - boundBefore});
        return true;
    }

    // The attributes of a start tag up to its end, "/>" making it `empty`.
    bool attributes(std::string_view tagName, std::vector<RawAttribute>& raw, bool& empty) {
        for (;;) {
            // A blank is required before an attribute but not before the tag's end: a="1"b="2" is
            // refused, <a/> is fine.
            const bool blank = skipBlanks();
            if (startsWith("/>") || startsWith(">")) {
                empty = s_[at_] == '/';
                at_ += empty ? 2 : 1;
                break;
            }
            if (at_ >= s_.size())
                return fault("başlangıç etiketi kapanmıyor: <" + std::string(tagName) + ">");
            RawAttribute attribute;
            if (!blank || !name(attribute.name) || !isQualifiedName(attribute.name))
                return fault("öznitelik adı hatalı");
            skipBlanks();
            if (!startsWith("="))
                return fault("öznitelikte \"=\" yok");
            ++at_;
            skipBlanks();
            if (!attributeValue(attribute.value))
                return false;
            raw.push_back(std::move(attribute));
        }
        std::vector<std::string_view> names;
        for (const RawAttribute& attribute : raw)
            names.push_back(attribute.name);
        // Sorting a list of the names puts equal ones side by side and leaves `raw` in document
        // order. This compares names as written; report() compares them again by namespace.
        std::sort(names.begin(), names.end());
        if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
            return fault("öznitelik iki kez yazılmış: " + std::string(*twice));
        return true;
    }

    static bool isDeclaration(std::string_view attributeName) {
        return attributeName == "xmlns" || prefixOf(attributeName) == "xmlns";
    }

    // The bindings of the tag's "xmlns" and "xmlns:p" attributes, in scope from the tag on.
    bool declareNamespaces(const std::vector<RawAttribute>& raw) {
        // A tag cannot bind the same prefix twice, as attributes() has already refused repeated
        // names. Bindings made before a fault are left in place, since a fault ends the reading.
        for (const RawAttribute& attribute : raw) {
            if (!isDeclaration(attribute.name))
                continue;
            const bool isDefault = attribute.name == "xmlns";
            const std::string_view prefix = isDefault ? "" : localOf(attribute.name);
            const std::string_view uri = attribute.value;
            // "xml" keeps its own namespace, "xmlns" is never declared, and neither namespace
            // goes to another prefix; only the default namespace may be undeclared ("").
            const bool ok = prefix == "xml"
                                ? uri == kXmlNamespace
                                : prefix != "xmlns" && uri != kXmlNamespace &&
                                      uri != kXmlnsNamespace && (isDefault || !uri.empty());
            if (!ok)
                return fault("ad alanı bildirimi hatalı: " + std::string(attribute.name));
            // The new binding hides an outer one of the same prefix until unbind() removes it. An
            // empty default namespace is pushed too, so that it hides the outer default.
            scopes_[prefix].push_back(attribute.value);
            bound_.push_back(prefix);
        }
        return true;
    }

    // Takes back the last `count` bindings, those of the element that ends.
    void unbind(size_t count) {
        for (; count > 0; --count) {
            // The lookup must succeed: each prefix in `bound_` was added together with an entry in
            // `scopes_`. Taking the newest first keeps both in step.
            scopes_.find(bound_.back())->second.pop_back();
            bound_.pop_back();
        }
    }

    // The element with its names resolved, handed over.
    bool report(std::string_view tagName, std::vector<RawAttribute>& raw) {
        XmlElement element;
        // Read before the element goes on the stack, so the root has depth 0 and its children
        // depth 1.
        element.depth = open_.size();
        const std::string_view prefix = prefixOf(tagName);
        const std::optional<std::string_view> uri = lookup(prefix);
        if (prefix == "xmlns" || !uri)
            return fault("tanımsız ön ek: " + std::string(prefix));
        element.namespaceUri = *uri;
        element.localName = localOf(tagName);
        for (RawAttribute& attribute : raw) {
            if (isDeclaration(attribute.name))
                continue;
            XmlAttribute resolved;
            // An attribute without a prefix has no namespace; the default one applies to element
            // names only.
            if (const std::string_view attributePrefix = prefixOf(attribute.name);
                !attributePrefix.empty()) {
                const std::optional<std::string_view> attributeUri = lookup(attributePrefix);
                if (!attributeUri)
                    return fault("tanımsız ön ek: " + std::string(attributePrefix));
                resolved.namespaceUri = *attributeUri;
            }
            resolved.localName = localOf(attribute.name);
            // Leaves the raw value moved from, so `raw` must not be read for values after this.
            resolved.value = std::move(attribute.value);
            element.attributes.push_back(std::move(resolved));
        }
        std::vector<std::pair<std::string_view, std::string_view>> expanded;
        for (const XmlAttribute& attribute : element.attributes)
            expanded.emplace_back(attribute.namespaceUri, attribute.localName);
        std::sort(expanded.begin(), expanded.end());
        // Catches what the check of written names cannot: p:a and q:a are the same attribute when
        // p and q stand for one namespace.
        if (std::adjacent_find(expanded.begin(), expanded.end()) != expanded.end())
            return fault("aynı ad alanında aynı adlı iki öznitelik");
        // Reached only when the whole start tag has passed its checks; the element's content and
        // end tag are still unread.
        onElement_(element);
        return true;
    }

    bool endTag() {
        at_ += 2;
        std::string_view tagName;
        // The result needs no test: a missing name stays empty and fails the comparison below,
        // because an open element's name is not empty.
        name(tagName);
        skipBlanks();
        if (tagName != open_.back().name)
            return fault("bitiş etiketi </" + std::string(tagName) + ">, beklenen </" +
                         std::string(open_.back().name) + ">");
        if (!startsWith(">"))
            return fault("bitiş etiketi kapanmıyor");
        ++at_;
        // The count must be read before pop_back() removes the entry that holds it.
        unbind(open_.back().bindings);
        open_.pop_back();
        return true;
    }

    std::string_view s_;
    const std::function<void(const XmlElement&)>& onElement_;
    size_t at_ = 0;
    std::vector<Open> open_;
    // The namespace bindings in scope: for each prefix (empty for the default namespace) its
    // namespaces, the innermost last, so that a lookup costs the same however many are in scope;
    // and the prefixes in the order the open start tags bound them, to take an element's back.
    std::unordered_map<std::string_view, std::vector<std::string>> scopes_;
    std::vector<std::string_view> bound_;
    // Set by fault() and read by run() once a step has returned false.
    std::string reason_;
    size_t faultAt_ = 0;
};

}  // namespace

// Finds attributes without a namespace only. The pointer leads into this element and is valid no
// longer than it; null means absent, which differs from a present but empty value.
const std::string* XmlElement::attribute(std::string_view name) const {
    for (const XmlAttribute& candidate : attributes)
        if (candidate.namespaceUri.empty() && candidate.localName == name)
            return &candidate.value;
    return nullptr;
}

Status readXmlDocument(std::string_view bytes,
                       const std::function<void(const XmlElement&)>& onElement) {
    Result<DocumentText> document = documentText(bytes);
    if (!document)
        return fail(std::move(document.error()));
    // The parser only views the text, so `document` has to stay alive until run() returns. The
    // offset passed on is the one already adjusted to the normalized text.
    return Parser(document->text, onElement).run(document->declarationEnd);
}

}  // namespace dx
