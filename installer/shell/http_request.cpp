/*
 * Turns the text of a request head into an HttpRequest, or into nothing at the first rule it
 * breaks. The request line is cut and checked first, then each field line is split at its colon,
 * its name lower-cased and the pair stored. The lookups read that stored list, and the duplicate
 * check uses the same lookup while the list is still growing.
 */
#include "installer/shell/http_request.h"

#include <charconv>

namespace dx {
namespace {

std::string_view trimBlank(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// The cast keeps bytes from 0x80 up from counting as below 0x20 where char is signed, so UTF-8
// text passes.
bool hasControl(std::string_view text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            return true;
    return false;
}

}  // namespace

// The first match wins, and the view points into the request's own strings, so it must not outlive
// them.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers)
        if (field == name)
            return std::string_view(value);
    return std::nullopt;
}

std::string_view HttpRequest::path() const {
    std::string_view path = target;
    return path.substr(0, path.find('?'));
}

std::optional<HttpRequest> parseHttpRequestHead(std::string_view head) {
    HttpRequest request;
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // The first and last spaces bound the target: in "GET /a?b=1 HTTP/1.1" they are at 3 and 10,
    // leaving the six characters from 4. Further spaces end up inside the target, which is refused
    // for them below.
    const size_t firstSpace = line.find(' ');
    const size_t lastSpace = line.rfind(' ');
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace)
        return std::nullopt;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = line.substr(lastSpace + 1);
    if (!isToken(method) || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return std::nullopt;
    if (!target.starts_with('/') || target.find_first_of(" \t") != std::string_view::npos ||
        hasControl(target))
        return std::nullopt;
    request.method = method;
    request.target = target;

    while (lineEnd != std::string_view::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return std::nullopt;  // also refuses folded lines, which begin with a blank
        const std::string_view value = trimBlank(line.substr(colon + 1));
        if (hasControl(value))
            return std::nullopt;
        std::string name(line.substr(0, colon));
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (name == "transfer-encoding")
            return std::nullopt;
        // With two differing lengths, header() would return the first and hide the second, so a
        // repeat is refused, even an identical one.
        if ((name == "host" || name == "origin" || name == "content-length" ||
             name == "x-dorvex-token") &&
            request.header(name))
            return std::nullopt;
        request.headers.emplace_back(std::move(name), std::string(value));
    }
    return request;
}

std::optional<size_t> httpContentLength(const HttpRequest& request) {
    const std::optional<std::string_view> field = request.header("content-length");
    if (!field)
        return size_t{0};
    size_t length = 0;
    const char* end = field->data() + field->size();
    const auto [at, error] = std::from_chars(field->data(), end, length);
    // Parsing stops at the first character that is no digit, so "12a" leaves `at` short of the end
    // and is refused; a sign or an overflowing value sets the error.
    if (field->empty() || error != std::errc() || at != end)
        return std::nullopt;
    return length;
}

}  // namespace dx
