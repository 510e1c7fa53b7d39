// The head of an HTTP/1.1 request as the preview host reads it: request line and header fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dx {

struct HttpRequest {
    std::string method;  // as sent, e.g. "GET"
    std::string target;  // origin form, e.g. "/api/call"
    // Field names in lower case, values without surrounding blanks, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of field `name` (lower case); none when it is absent. A field sent twice counts as
    // absent only for fields that may appear once (see parseHttpRequestHead).
    std::optional<std::string_view> header(std::string_view name) const;
    // The path of the target without its query.
    std::string_view path() const;
};

// Parses everything before the blank line that ends the head (the "\r\n\r\n" itself excluded).
// Fails (none) on a malformed request line or field, a version other than HTTP/1.0 or 1.1, a
// target that is not in origin form, a Host, Origin, Content-Length or X-Dorvex-Token field sent
// more than once, or a Transfer-Encoding field (bodies are sent with a length only).
std::optional<HttpRequest> parseHttpRequestHead(std::string_view head);

// The body length a request announces: 0 without Content-Length, none when the value is not a
// plain decimal number that fits.
std::optional<size_t> httpContentLength(const HttpRequest& request);

}  // namespace dx
