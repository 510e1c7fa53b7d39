// A raw HTTP client on 127.0.0.1 for the preview host tests: sends bytes exactly as given, so
// tests can send what no browser would.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/socket_handle.h"

namespace dx::test {

class LoopbackSocket {
  public:
    explicit LoopbackSocket(uint16_t port) {
        static const int started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data);
        }();
        EXPECT_EQ(started, 0);
        socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof address) == 0;
        EXPECT_TRUE(connected_) << "connect to 127.0.0.1:" << port;
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const int sent = ::send(socket_.get(), bytes.data(), static_cast<int>(bytes.size()), 0);
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }
    // What arrives within `wait`, up to the server closing the connection or `until` appearing.
    std::string receive(std::chrono::milliseconds wait, std::string_view until = {}) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (!until.empty() && got.find(until) != std::string::npos)
                return got;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return got;
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_.get(), &readable);
            timeval time{static_cast<long>(left.count() / 1000000),
                         static_cast<long>(left.count() % 1000000)};
            if (select(0, &readable, nullptr, nullptr, &time) <= 0)
                continue;
            char chunk[4096];
            const int n = recv(socket_.get(), chunk, sizeof chunk, 0);
            if (n <= 0)
                return got;
            got.append(chunk, static_cast<size_t>(n));
        }
    }
    void close() { socket_.close(); }

  private:
    SocketHandle socket_;
    bool connected_ = false;
};

// One request on its own connection; the whole answer (the server closes every connection).
inline std::string exchange(uint16_t port, std::string_view request) {
    LoopbackSocket socket(port);
    socket.send(request);
    return socket.receive(std::chrono::seconds(10));
}

// The status code of an answer; 0 when there is none.
inline int statusOf(std::string_view answer) {
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12)
        return 0;
    return std::stoi(std::string(answer.substr(9, 3)));
}

// The body of an answer.
inline std::string bodyOf(std::string_view answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

// A POST of `body` to /api/call with these header lines (each ending in "\r\n").
inline std::string callRequest(std::string_view headers, std::string_view body) {
    return "POST /api/call HTTP/1.1\r\n" + std::string(headers) +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
}

}  // namespace dx::test
