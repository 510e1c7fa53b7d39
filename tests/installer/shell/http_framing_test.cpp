/*
 * Checks how a request is framed from the bytes received so far, and that the way they are split
 * never changes the outcome. A table pairs request bytes with the expected state, refusal, body
 * and whether a parsed head is available. The helper replays each entry as growing prefixes, and
 * the test compares the first final answer, or the last one if more bytes are still needed.
 */
#include "installer/shell/http_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace dx {
namespace {

using State = HttpFrame::State;

// What the framing decides when `bytes` arrive `piece` bytes at a time (0: all at once), asked
// again after each piece as the preview host does, up to its first answer other than need more.
HttpFrame framedInPieces(const std::string& bytes, size_t piece, HttpFramingLimits limits) {
    const std::string_view all = bytes;
    if (piece == 0)
        return frameHttpRequest(all, limits);
    HttpFrame frame = frameHttpRequest(all.substr(0, 0), limits);
    // Each call gets the whole prefix from byte 0, not just the new piece, so the framing needs no
    // memory between calls. The loop stops at the first decision, as later bytes must not alter
    // it.
    for (size_t at = 0; frame.state == State::needMore && at < all.size();) {
        // The last piece may be short: 10 bytes in pieces of 3 give prefixes of 3, 6, 9 and 10.
        at = std::min(all.size(), at + piece);
        frame = frameHttpRequest(all.substr(0, at), limits);
    }
    return frame;
}

TEST(HttpFramingTest, DecidesFromTheHeadAndTheAnnouncedLengthWhateverThePieces) {
    // The head limit leaves out the blank line that ends the head: 40 + 4 bytes complete, and 43
    // bytes without the full ending still wait.
    constexpr HttpFramingLimits kLimits{40, 8};
    // A head of exactly 40 bytes, the most the limits allow.
    const std::string fullHead = "GET / HTTP/1.1\r\nX: " + std::string(21, 'a');
    ASSERT_EQ(fullHead.size(), 40u);
    const struct {
        const char* name;
        std::string bytes;
        State state;
        HttpRefusal refusal;  // when refused
        const char* body;     // when complete
        bool parsed;          // the head has been parsed
    } cases[] = {
        {"head not ended", "GET / HTTP/1.1\r\nHost: a\r\n", State::needMore, {}, "", false},
        {"bytes after a GET are no body",
         "GET / HTTP/1.1\r\n\r\nleft over",
         State::complete,
         {},
         "",
         true},
        {"body cut at its length",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET",
         State::complete,
         {},
         "hello",
         true},
        {"empty body",
         "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
         State::complete,
         {},
         "",
         true},
        {"body still coming",
         "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel",
         State::needMore,
         {},
         "",
         true},
        {"no length", "POST / HTTP/1.1\r\n\r\n{}", State::refused, HttpRefusal::lengthRequired, "",
         true},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", State::refused,
         HttpRefusal::invalidLength, "", true},
        {"body over the limit", "POST / HTTP/1.1\r\nContent-Length: 9\r\n\r\n123456789",
         State::refused, HttpRefusal::bodyTooLarge, "", true},
        {"malformed head", "BREW /\r\n\r\n", State::refused, HttpRefusal::malformedHead, "", false},
        {"head at the limit", fullHead + "\r\n\r\n", State::complete, {}, "", true},
        {"head one byte over", fullHead + "a\r\n\r\n", State::refused, HttpRefusal::headTooLarge,
         "", false},
        {"no blank line within the limit", fullHead + "\r\n\r", State::needMore, {}, "", false},
        {"no blank line after the limit", fullHead + "a\r\n\r", State::refused,
         HttpRefusal::headTooLarge, "", false},
    };
    for (const auto& c : cases) {
        // In pieces of 3, the "helloGET" case completes at its 45-byte prefix, which already holds
        // "GE" after the body, so the cut is tested there too.
        for (const size_t piece : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const HttpFrame frame = framedInPieces(c.bytes, piece, kLimits);
            EXPECT_EQ(frame.state, c.state);
            // A refusal over the length still carries the parsed head; a malformed or oversized
            // one does not.
            EXPECT_EQ(frame.request.has_value(), c.parsed);
            if (c.state == State::refused) {
                EXPECT_EQ(frame.refusal, c.refusal);
            }
            if (c.state == State::complete) {
                EXPECT_EQ(frame.body, c.body);
            }
        }
    }
}

}  // namespace
}  // namespace dx
