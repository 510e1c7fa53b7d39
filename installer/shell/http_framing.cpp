#include "installer/shell/http_framing.h"

namespace dx {

HttpFrame frameHttpRequest(std::string_view received, const HttpFramingLimits& limits) {
    HttpFrame frame;
    const auto refuse = [&frame](HttpRefusal why) {
        frame.state = HttpFrame::State::refused;
        frame.refusal = why;
        return frame;
    };
    const size_t headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        if (received.size() > limits.headBytes)
            return refuse(HttpRefusal::headTooLarge);
        return frame;
    }
    if (headEnd > limits.headBytes)
        return refuse(HttpRefusal::headTooLarge);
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
