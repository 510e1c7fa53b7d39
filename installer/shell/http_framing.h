// Where one request ends in the bytes a client has sent the preview host: the head up to its
// blank line, then the body the head announces. Decided again on everything received so far each
// time more arrives: wait for more, the request is complete, or it is refused (and why).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "installer/shell/http_request.h"

namespace dx {

struct HttpFramingLimits {
    size_t headBytes;  // request line and header fields, without the blank line that ends them
    size_t bodyBytes;  // the longest body a request may announce
};

// Why a request is refused before it is complete; each has its own reply.
enum class HttpRefusal {
    headTooLarge,    // no blank line within headBytes
    malformedHead,   // the head does not parse (parseHttpRequestHead)
    lengthRequired,  // a POST without Content-Length
    invalidLength,   // a Content-Length that is not a plain decimal number
    bodyTooLarge,    // a POST announcing more than bodyBytes
};

struct HttpFrame {
    enum class State { needMore, complete, refused };
    State state = State::needMore;
    // The parsed head, once it has arrived whole: also while the body is awaited or when the body
    // is refused, so that the caller can judge the request before it waits for the body.
    std::optional<HttpRequest> request;
    std::string_view head;  // the head's bytes without the blank line; set with `request`
    // Complete: the body, exactly the length a POST announces; empty for other methods, whose
    // bytes after the head are not read as a body.
    std::string_view body;
    HttpRefusal refusal = HttpRefusal::malformedHead;  // refused: why
};

// Frames the request at the start of `received`. The answer for a part of a stream holds for any
// longer part once it is no longer needMore; the views point into `received`.
HttpFrame frameHttpRequest(std::string_view received, const HttpFramingLimits& limits);

}  // namespace dx
