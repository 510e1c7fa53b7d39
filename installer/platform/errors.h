// The installer's error value.
//
// An Error carries the text the engine reports and, optionally, the error it wraps (the cause), so
// that callers can still test the class of an error further down the chain: a Windows sharing
// violation, access denied, a full disk, a missing file. `patchFailure` adds a message for the
// user beside a technical cause; its own text is the cause's text.
//
// Texts are built with errorf, whose verbs are %s (text), %d (decimal integer), %q (text in double
// quotes with escapes) and %w (the text of an Error, which becomes the cause).
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace dx {

// Windows system error codes the installer tells apart. Plain numbers, so that platform-free code
// can create and test them.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorLockViolation = 33;
inline constexpr uint32_t kErrorBadNetPath = 53;
inline constexpr uint32_t kErrorDiskFull = 112;

class Error {
  public:
    // A plain error with this text and no cause.
    explicit Error(std::string text);

    // A Windows system error; `text` describes it for people (operation, path, system message).
    static Error system(uint32_t code, std::string text);
    // An error with its own text that keeps `cause` attached. The text normally already holds the
    // cause's text (errorf with %w builds such errors).
    static Error wrap(std::string text, Error cause);
    // The error kind that carries a message for the user beside its technical cause. Its text is
    // the cause's text and it unwraps to the cause.
    static Error patchFailure(std::string userMessage, Error cause);

    const std::string& text() const;
    // The wrapped error; null when there is none.
    const Error* cause() const;
    // The Windows error code of a system error; 0 for every other kind.
    uint32_t systemCode() const;
    bool isPatchFailure() const;
    // The user message of a patchFailure; empty for every other kind.
    const std::string& userMessage() const;

  private:
    struct Node;
    explicit Error(std::shared_ptr<const Node> node);
    std::shared_ptr<const Node> node_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(Error error) {
    return std::unexpected<Error>(std::move(error));
}

// The first error of the chain (the error itself, then each cause in turn) that satisfies `test`;
// null when none does.
template <class Test>
const Error* findInChain(const Error& error, Test test) {
    for (const Error* e = &error; e != nullptr; e = e->cause())
        if (test(*e))
            return e;
    return nullptr;
}

// Class tests; each looks at the whole chain.
bool isSharingViolation(const Error& error);  // Windows error 32 or 33
bool isAccessDenied(const Error& error);      // Windows error 5
bool isDiskFull(const Error& error);          // Windows error 112
bool isNotExist(const Error& error);          // Windows error 2, 3 or 53
const Error* findPatchFailure(const Error& error);

// One argument of format/errorf.
class FormatArg {
  public:
    FormatArg(std::string_view text) : value_(text) {}
    FormatArg(const char* text) : value_(std::string_view(text)) {}
    FormatArg(const std::string& text) : value_(std::string_view(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T number) {
        if constexpr (std::signed_integral<T>)
            value_ = static_cast<int64_t>(number);
        else
            value_ = static_cast<uint64_t>(number);
    }
    FormatArg(const Error& error) : value_(&error) {}

    const std::variant<std::string_view, int64_t, uint64_t, const Error*>& value() const {
        return value_;
    }

  private:
    std::variant<std::string_view, int64_t, uint64_t, const Error*> value_;
};

// Formats `pattern`. A verb without a matching argument, or with an argument of the wrong kind,
// is written as "%!v(MISSING)" or "%!v(kind=value)", and unused arguments as "%!(EXTRA ...)", so
// a wrong call shows in the text instead of crashing.
std::string format(std::string_view pattern, std::initializer_list<FormatArg> args);

// An Error whose text is format(pattern, args); the argument of the first %w becomes its cause.
Error errorfList(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... Args>
Error errorf(std::string_view pattern, const Args&... args) {
    return errorfList(pattern, {FormatArg(args)...});
}

// A text in double quotes with special characters escaped (the %q verb): \" \\ \a \b \f \n \r \t
// \v, other control characters and ill-formed bytes as \xHH, other unprintable code points as
// \uHHHH or \UHHHHHHHH. Printable non-ASCII letters (Turkish ones included) are kept.
std::string quote(std::string_view text);

}  // namespace dx
