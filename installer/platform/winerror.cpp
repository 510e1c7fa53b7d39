/*
 * Turns a Windows error code into an installer error: the system's text is looked up in US
 * English, then in any language it has, then replaced by the number, and is put behind the
 * operation and path.
 */
#include "installer/platform/winerror.h"

#include <windows.h>

#include <memory>

#include "common/utf.h"

namespace dx {
namespace {

struct LocalFreeDeleter {
    void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};

// The message for `code` in `language`, without the trailing CR LF; empty when there is none.
std::string formatSystemMessage(uint32_t code, DWORD language) {
    wchar_t* raw = nullptr;
    // With ALLOCATE_BUFFER the call stores a new buffer's address in `raw`, hence the cast;
    // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, language, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    // Takes ownership before the checks, so that each return below frees the buffer.
    const std::unique_ptr<wchar_t, LocalFreeDeleter> buffer(raw);
    if (length == 0 || raw == nullptr)
        return {};
    std::wstring_view text(raw, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.remove_suffix(1);
    return fromWide(text);
}

}  // namespace

std::string systemMessage(uint32_t code) {
    std::string text = formatSystemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = formatSystemMessage(code, 0);
    if (text.empty())
        text = "winapi error #" + std::to_string(code);
    return text;
}

Error systemError(uint32_t code, std::string_view operation, std::string_view path) {
    std::string text(operation);
    if (!path.empty()) {
        text += ' ';
        text += path;
    }
    text += ": ";
    text += systemMessage(code);
    return Error::system(code, std::move(text));
}

Error lastSystemError(std::string_view operation, std::string_view path) {
    // Read first: building the text makes calls that may replace the last error.
    const DWORD code = GetLastError();
    return systemError(code, operation, path);
}

}  // namespace dx
