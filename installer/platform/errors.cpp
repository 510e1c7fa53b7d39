/*
 * Builds error values as chains of shared nodes, and the texts they carry. An Error is a handle to
 * a node whose optional cause is another Error, so copying one copies only a pointer, and a chain
 * lives as long as its head. The class tests walk that chain. The formatter fills a pattern from
 * typed arguments and notes the first %w argument, which errorfList turns into the cause; quoting
 * decodes UTF-8 itself to decide what to escape.
 */
#include "installer/platform/errors.h"

#include <cstdio>
#include <optional>

namespace dx {

struct Error::Node {
    std::string text;
    uint32_t code = 0;
    bool patchFailure = false;
    std::string userMessage;
    std::optional<Error> cause;
};

// The node is created as a non-const Node and only viewed through a const pointer, so casting the
// const away to set the text is well defined.
Error::Error(std::string text) : node_(std::make_shared<Node>()) {
    std::const_pointer_cast<Node>(node_)->text = std::move(text);
}

Error::Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

Error Error::system(uint32_t code, std::string text) {
    auto node = std::make_shared<Node>();
    node->text = std::move(text);
    node->code = code;
    return Error(std::move(node));
}

Error Error::wrap(std::string text, Error cause) {
    auto node = std::make_shared<Node>();
    node->text = std::move(text);
    node->cause = std::move(cause);
    return Error(std::move(node));
}

Error Error::patchFailure(std::string userMessage, Error cause) {
    auto node = std::make_shared<Node>();
    // The text is copied here, before the move below empties `cause`.
    node->text = cause.text();
    node->patchFailure = true;
    node->userMessage = std::move(userMessage);
    node->cause = std::move(cause);
    return Error(std::move(node));
}

// The accessors read the node without a null test, so an Error that has been moved from must not
// be asked for anything.
const std::string& Error::text() const {
    return node_->text;
}
const Error* Error::cause() const {
    return node_->cause ? &*node_->cause : nullptr;
}
uint32_t Error::systemCode() const {
    return node_->code;
}
bool Error::isPatchFailure() const {
    return node_->patchFailure;
}
const std::string& Error::userMessage() const {
    return node_->userMessage;
}

namespace {

// Errors that are not system errors hold code 0, which is in none of the callers' lists, so the
// walk passes through them to a system error beneath.
bool hasSystemCode(const Error& error, std::initializer_list<uint32_t> codes) {
    return findInChain(error, [&](const Error& e) {
               for (uint32_t code : codes)
                   if (e.systemCode() == code)
                       return true;
               return false;
           }) != nullptr;
}

}  // namespace

bool isSharingViolation(const Error& error) {
    return hasSystemCode(error, {kErrorSharingViolation, kErrorLockViolation});
}
bool isAccessDenied(const Error& error) {
    return hasSystemCode(error, {kErrorAccessDenied});
}
bool isDiskFull(const Error& error) {
    return hasSystemCode(error, {kErrorDiskFull});
}
bool isNotExist(const Error& error) {
    return hasSystemCode(error, {kErrorFileNotFound, kErrorPathNotFound, kErrorBadNetPath});
}
// The result points into the chain of `error`, so it must not be used after that error is gone.
const Error* findPatchFailure(const Error& error) {
    return findInChain(error, [](const Error& e) { return e.isPatchFailure(); });
}

namespace {

// `digits` is a minimum width. Eight hex digits, the most a 32-bit value needs, fit the buffer
// together with the NUL.
void appendHex(std::string& out, const char* prefix, uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, static_cast<unsigned>(value));
    out += prefix;
    out += buffer;
}

// Code points shown escaped by %q beside the C0 and C1 controls: spaces other than the ASCII
// space, invisible format characters, private use and non-characters.
bool isPrintable(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD)
        return false;
    if ((cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F) ||
        (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF ||
        (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF)
        return false;
    if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000)
        return false;
    return true;
}

// Decodes one well-formed UTF-8 sequence at `pos`; returns its length, or 0 when ill-formed.
size_t decodeOne(std::string_view text, size_t pos, char32_t& cp) {
    const auto at = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
    const uint8_t lead = at(0);
    size_t length;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out as lead bytes because they could only start overlong forms.
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // Tested before the continuation bytes are read, since a sequence cut off by the end of the
    // text would otherwise be read past it.
    if (pos + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
        // Each byte adds six bits: for C4 B1 the lead leaves 4, and 4 * 64 + 0x31 gives U+0131.
        cp = (cp << 6) | (at(i) & 0x3F);
    }
    // The lead ranges still let through overlong forms (E0 80 80), surrogates (ED A0 80) and
    // values above U+10FFFF (F4 90 80 80).
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return length;
}

// Names an argument's kind beside its value, for the marks that show a wrong call. Both integer
// types fall into the last branch.
std::string describeArg(const FormatArg& arg) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string_view>)
                return "string=" + std::string(v);
            else if constexpr (std::is_same_v<T, const Error*>)
                return "error=" + v->text();
            else
                return "int=" + std::to_string(v);
        },
        arg.value());
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out = "\"";
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const size_t length = decodeOne(text, pos, cp);
        if (length == 0) {
            appendHex(out, "\\x", static_cast<uint8_t>(text[pos]), 2);
            ++pos;
            continue;
        }
        switch (cp) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (isPrintable(cp))
                    out.append(text.substr(pos, length));
                else if (cp < 0x80)
                    appendHex(out, "\\x", cp, 2);
                else if (cp < 0x10000)
                    appendHex(out, "\\u", cp, 4);
                else
                    appendHex(out, "\\U", cp, 8);
        }
        pos += length;
    }
    out += '"';
    return out;
}

namespace {

// Walks the pattern once and takes arguments strictly in order. A verb of the wrong kind still
// uses up its argument, so later verbs keep their place: the pattern "%s: %d" with "a" and "b"
// gives "a: %!d(string=b)". `cause` may be null when only the text is wanted; otherwise it must
// point to a null pointer at the start, because only a null one is filled.
std::string formatWithCause(std::string_view pattern, std::initializer_list<FormatArg> args,
                            const Error** cause) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone % at the end has no verb, and stepping on to read one would leave the pattern.
        if (i + 1 == pattern.size()) {
            out += "%!(NOVERB)";
            break;
        }
        const char verb = pattern[++i];
        if (verb == '%') {
            out += '%';
            continue;
        }
        if (next == args.end()) {
            out += std::string("%!") + verb + "(MISSING)";
            continue;
        }
        const FormatArg& arg = *next++;
        const auto& value = arg.value();
        const auto* text = std::get_if<std::string_view>(&value);
        const auto* error = std::get_if<const Error*>(&value);
        if ((verb == 's' || verb == 'q') && (text || error)) {
            const std::string_view s = text ? *text : std::string_view((*error)->text());
            out += verb == 's' ? std::string(s) : quote(s);
        } else if (verb == 'd' && std::holds_alternative<int64_t>(value)) {
            out += std::to_string(std::get<int64_t>(value));
        } else if (verb == 'd' && std::holds_alternative<uint64_t>(value)) {
            out += std::to_string(std::get<uint64_t>(value));
        } else if (verb == 'w' && error) {
            out += (*error)->text();
            // A later %w adds its text but does not replace the cause; an Error passed to %s or %q
            // never becomes one.
            if (cause && !*cause)
                *cause = *error;
        } else {
            out += std::string("%!") + verb + "(" + describeArg(arg) + ")";
        }
    }
    if (next != args.end()) {
        out += "%!(EXTRA ";
        for (bool first = true; next != args.end(); ++next, first = false)
            out += (first ? "" : ", ") + describeArg(*next);
        out += ")";
    }
    return out;
}

}  // namespace

std::string format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    return formatWithCause(pattern, args, nullptr);
}

// `cause` points at the caller's Error through its argument, which is enough during this call;
// wrap then takes its own handle to the same node. Without a matching %w the result has no cause.
Error errorfList(std::string_view pattern, std::initializer_list<FormatArg> args) {
    const Error* cause = nullptr;
    std::string text = formatWithCause(pattern, args, &cause);
    if (cause)
        return Error::wrap(std::move(text), *cause);
    return Error(std::move(text));
}

}  // namespace dx
