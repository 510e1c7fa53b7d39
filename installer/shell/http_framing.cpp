#include "installer/shell/http_framing.h"

#include <algorithm>
#include <cstdint>

namespace dx {

HttpFrame frameHttpRequest(std::string_view received, const HttpFramingLimits& limits) {
    HttpFrame frame;
    const auto refuse = [&frame](HttpRefusal why) {
        frame.state = HttpFrame::State::refused;
        frame.refusal = why;
        return frame;
    };
    // A head within the limit ends within its first headBytes + 4 bytes. Only once that many have
    // arrived without a blank line is it too large: a head of exactly headBytes is taken whether
    // its blank line arrives in one piece or byte by byte.
    const size_t window = limits.headBytes + std::min<size_t>(4, SIZE_MAX - limits.headBytes);
    const size_t headEnd = received.substr(0, window).find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return received.size() >= window ? refuse(HttpRefusal::headTooLarge) : frame;
    frame.head = received.substr(0, headEnd);
    frame.request = parseHttpRequestHead(frame.head);
    if (!frame.request)
        return refuse(HttpRefusal::malformedHead);

    const size_t bodyStart = headEnd + 4;
    if (frame.request->method != "POST") {
        frame.state = HttpFrame::State::complete;
        frame.body = received.substr(bodyStart, 0);
        return frame;
    }
    if (!frame.request->header("content-length"))
        return refuse(HttpRefusal::lengthRequired);
    const std::optional<size_t> length = httpContentLength(*frame.request);
    if (!length)
        return refuse(HttpRefusal::invalidLength);
    if (*length > limits.bodyBytes)
        return refuse(HttpRefusal::bodyTooLarge);
    if (received.size() - bodyStart < *length)
        return frame;
    frame.state = HttpFrame::State::complete;
    frame.body = received.substr(bodyStart, *length);
    return frame;
}

}  // namespace dx
