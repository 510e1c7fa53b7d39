// libFuzzer target: the preview host's request framing on any bytes, received in any pieces. The
// first fuzzer bytes choose the limits and the pieces; the rest is what the client sends.
// Properties: the decision reached piece by piece (the host frames again after every receive and
// stops at the first answer that is not "need more") equals the decision on all the bytes at once;
// a complete request's body is exactly the announced number of bytes after the head's blank line,
// within the limits; "need more" is never answered for bytes that already hold a complete request,
// nor once the host holds more than the limits allow; a refusal is decided by the head alone, so
// other bytes after it change nothing.
#include <cstdint>
#include <string>

#include "installer/shell/http_framing.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using dx::HttpFrame;
using State = HttpFrame::State;

bool sameDecision(const HttpFrame& a, const HttpFrame& b) {
    if (a.state != b.state || a.head != b.head || a.request.has_value() != b.request.has_value())
        return false;
    if (a.state == State::refused)
        return a.refusal == b.refusal;
    return a.state != State::complete || a.body == b.body;
}

// Limits small enough for the fuzzer's inputs to pass them.
size_t limitFrom(uint8_t choice) {
    return choice % 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dx::fuzz::FuzzInput input(data, size);
    const dx::HttpFramingLimits limits{limitFrom(input.byte()) * 4, limitFrom(input.byte()) * 2};
    const size_t pieceCount = input.byte() % 16;
    std::string pieces;
    for (size_t i = 0; i < pieceCount; ++i)
        pieces += static_cast<char>(input.byte());
    const std::string bytes(input.rest());

    const HttpFrame whole = dx::frameHttpRequest(bytes, limits);

    // Piece by piece, as the host receives them.
    HttpFrame chunked = dx::frameHttpRequest(std::string_view(bytes).substr(0, 0), limits);
    for (size_t at = 0, next = 0; chunked.state == State::needMore && at < bytes.size(); ++next) {
        const size_t piece =
            pieces.empty() ? 1 : 1 + static_cast<uint8_t>(pieces[next % pieces.size()]) % 32;
        at = std::min(bytes.size(), at + piece);
        chunked = dx::frameHttpRequest(std::string_view(bytes).substr(0, at), limits);
    }
    DX_FUZZ_CHECK(sameDecision(whole, chunked));

    const size_t headEnd = bytes.find("\r\n\r\n");
    if (whole.request) {
        DX_FUZZ_CHECK(headEnd != std::string::npos && whole.head == bytes.substr(0, headEnd));
        DX_FUZZ_CHECK(whole.head.size() <= limits.headBytes);
    }
    if (whole.state == State::complete) {
        DX_FUZZ_CHECK(whole.request);
        const size_t announced =
            whole.request->method == "POST" ? *dx::httpContentLength(*whole.request) : 0;
        DX_FUZZ_CHECK(announced <= limits.bodyBytes);
        DX_FUZZ_CHECK(whole.body == std::string_view(bytes).substr(headEnd + 4, announced));
        DX_FUZZ_CHECK(whole.body.size() == announced);
        DX_FUZZ_CHECK(whole.body.data() == bytes.data() + headEnd + 4);
    }
    if (whole.state == State::needMore) {
        // Waiting for a head that may still end within the limit, or for a body within its limit.
        DX_FUZZ_CHECK(bytes.size() < limits.headBytes + 4 + limits.bodyBytes);
        if (whole.request) {
            const std::optional<size_t> length = dx::httpContentLength(*whole.request);
            DX_FUZZ_CHECK(whole.request->method == "POST" && length &&
                          bytes.size() - (headEnd + 4) < *length);
        } else {
            DX_FUZZ_CHECK(headEnd == std::string::npos);
        }
    }
    if (whole.state == State::refused) {
        // What follows the head (or the most a head may take) plays no part: cut there, or
        // followed by other bytes, the refusal is the same.
        const size_t decided = headEnd != std::string::npos && headEnd <= limits.headBytes
                                   ? headEnd + 4
                                   : std::min(bytes.size(), limits.headBytes + 4);
        std::string other = bytes.substr(0, decided);
        const HttpFrame cut = dx::frameHttpRequest(other, limits);
        DX_FUZZ_CHECK(cut.state == State::refused && cut.refusal == whole.refusal);
        other += std::string(limits.bodyBytes + 1, 'x');
        const HttpFrame longer = dx::frameHttpRequest(other, limits);
        DX_FUZZ_CHECK(longer.state == State::refused && longer.refusal == whole.refusal);
    }
    return 0;
}
