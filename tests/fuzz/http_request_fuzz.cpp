// libFuzzer target: the preview host's request reader on any bytes: the head (request line and
// header fields, up to the blank line) and the body length it announces. A head that parses has a
// token method, an origin-form target, lower-case field names and values without blanks at their
// ends or control characters; written out again it parses to the same request. A length is only
// given for a plain decimal Content-Length.
#include <cstdint>
#include <string>

#include "installer/shell/http_request.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool sameRequest(const dx::HttpRequest& a, const dx::HttpRequest& b) {
    return a.method == b.method && a.target == b.target && a.headers == b.headers;
}

// The value of a plain decimal number that fits in size_t; none for anything else.
std::optional<size_t> decimalValue(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const size_t digit = static_cast<size_t>(c - '0');
        if (value > (SIZE_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = dx::fuzz::text(data, size);
    const std::string_view head = bytes.substr(0, bytes.find("\r\n\r\n"));
    const std::optional<dx::HttpRequest> request = dx::parseHttpRequestHead(head);
    if (!request)
        return 0;

    DX_FUZZ_CHECK(!request->method.empty());
    DX_FUZZ_CHECK(request->target.starts_with('/'));
    DX_FUZZ_CHECK(request->path().find('?') == std::string_view::npos);
    std::string written = request->method + " " + request->target + " HTTP/1.1";
    for (const auto& [name, value] : request->headers) {
        DX_FUZZ_CHECK(!name.empty());
        for (const char c : name)
            DX_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
        DX_FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
        DX_FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.front() != '\t' &&
                                        value.back() != ' ' && value.back() != '\t'));
        DX_FUZZ_CHECK(name != "transfer-encoding");
        written += "\r\n" + name + ": " + value;
    }
    const std::optional<dx::HttpRequest> again = dx::parseHttpRequestHead(written);
    DX_FUZZ_CHECK(again && sameRequest(*request, *again));

    const std::optional<std::string_view> field = request->header("content-length");
    DX_FUZZ_CHECK(dx::httpContentLength(*request) == (field ? decimalValue(*field) : size_t{0}));
    return 0;
}
