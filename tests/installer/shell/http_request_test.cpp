/*
 * Checks what the head parser accepts, how it exposes the fields, and how the body length is then
 * read from a parsed head. Heads are passed without their closing blank line.
 */
#include "installer/shell/http_request.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

TEST(HttpRequestTest, ReadsTheHeadAndRefusesWhatItCannotTrust) {
    const std::optional<HttpRequest> request = parseHttpRequestHead(
        "POST /api/call?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8123\r\nX-Dorvex-Token:  abc \r\n"
        "content-length: 42\r\nAccept: a\r\nAccept: b");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->path(), "/api/call");
    EXPECT_EQ(request->header("host"), "127.0.0.1:8123");
    // Names match in any letter case, and the spaces around the value are dropped.
    EXPECT_EQ(request->header("x-dorvex-token"), "abc");
    // A repeated Accept is allowed and yields its first value, whereas a repeated Host, Origin or
    // Content-Length refuses the head, even with equal values.
    EXPECT_EQ(request->header("accept"), "a");
    EXPECT_EQ(httpContentLength(*request), 42u);
    EXPECT_FALSE(request->header("origin"));

    const char* refused[] = {
        "",
        "GET",
        "GET /",
        "GET / HTTP/2.0",
        "GET http://evil/ HTTP/1.1",
        "GET /a b HTTP/1.1",
        "G(T / HTTP/1.1",
        "GET / HTTP/1.1\r\nHost 127.0.0.1",
        "GET / HTTP/1.1\r\n Host: 127.0.0.1",
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b",
        "GET / HTTP/1.1\r\nOrigin: a\r\norigin: b",
        "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1",
        "GET / HTTP/1.1\r\nTransfer-Encoding: chunked",
        "GET / HTTP/1.1\r\nX-A: a\x01b",
        "GET /\x7f HTTP/1.1",
    };
    for (const char* head : refused)
        EXPECT_FALSE(parseHttpRequestHead(head)) << head;

    for (const auto& [value, length] :
         std::initializer_list<std::pair<const char*, std::optional<size_t>>>{
             {"0", 0},
             {"65536", 65536},
             {"", std::nullopt},
             {"-1", std::nullopt},
             {"+1", std::nullopt},
             {"1 2", std::nullopt},
             {"99999999999999999999999", std::nullopt}}) {
        const auto parsed =
            parseHttpRequestHead(std::string("POST / HTTP/1.1\r\nContent-Length: ") + value);
        // A bad length does not fail the head: parsing succeeds and only httpContentLength returns
        // nothing, which lets the framing tell an invalid length from a malformed head. The
        // 23-digit value is there because it overflows a 64-bit size.
        ASSERT_TRUE(parsed) << value;
        EXPECT_EQ(httpContentLength(*parsed), length) << value;
    }
}

}  // namespace
}  // namespace dx
