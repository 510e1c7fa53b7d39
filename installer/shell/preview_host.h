// The preview host: the service and the page behind a loopback HTTP transport on 127.0.0.1, for
// an ordinary browser (when no web-view runtime is present, and for development, tests and the
// demo).
//
// Every run has a fresh secret token (256 bits from the system's generator). The page is opened at
// "http://127.0.0.1:<port>/#token=<token>" and sends the token in the header "X-Dorvex-Token" on
// every API request. Every request must name this server in Host (127.0.0.1:<port> or
// localhost:<port>), so that a foreign web site cannot reach it through its own DNS name; an
// Origin, when sent, must be this server too; there are no CORS headers, and nothing is cached.
//
//   GET  /, /<file>   the page's files, from the files the program carries (no disk)
//   POST /api/call    {id, method, args} → {id, result} or {id, error}
//   GET  /api/events  server-sent events, one "data: {event, data}" per event
//
// A call's answer is sent only once every open event stream has been given the events emitted
// before it. A client that closes the connection of a call abandons it (its stop token).
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "common/socket_handle.h"
#include "installer/profile/bundle.h"
#include "installer/service/appservice.h"
#include "installer/service/bridge_dispatcher.h"

namespace dx {

struct PreviewLimits {
    size_t headBytes = 16 * 1024;  // request line and header fields
    size_t bodyBytes = 64 * 1024;  // a call
    DWORD requestMillis = 5000;    // to receive a whole request
    DWORD sendMillis = 5000;       // to hand one answer or event to a client that reads nothing
    size_t connections = 64;       // open at once; more are refused
    size_t queuedEvents = 4096;    // per event stream; a stream that falls further behind is cut
};

class PreviewHost : public Shell {
  public:
    // Listens on 127.0.0.1:`port` (0: a free port) and serves `service`, with the page from
    // `bundle`'s "frontend/" folder.
    static Result<std::unique_ptr<PreviewHost>> start(AppService& service,
                                                      std::shared_ptr<const Bundle> bundle,
                                                      uint16_t port, PreviewLimits limits = {});
    ~PreviewHost() override;

    uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    // "http://127.0.0.1:<port>/#token=<token>".
    std::string address() const;
    // Blocks until the page closes the application (CloseApp) or stop() is called.
    void wait();
    // Closes the listener and every connection; calls still running are abandoned.
    void stop();

    // What the service asks of the window host.
    bool hasApplication() const override;
    Result<std::string> chooseFolder(const std::string& title) override;
    void emit(std::string_view event, const Json& data) override;
    void minimize() override {}  // the browser's window is not ours
    void close() override;

  private:
    struct EventStream;
    struct PendingCall;

    PreviewHost(AppService& service, std::shared_ptr<const Bundle> bundle, PreviewLimits limits);
    void acceptLoop();
    void serve(SOCKET client);
    void deliver(const Json& message);
    void serveCall(SOCKET client, const std::string& body);
    void serveEvents(SOCKET client);

    std::shared_ptr<const Bundle> bundle_;
    PreviewLimits limits_;
    std::string token_;
    uint16_t port_ = 0;
    SocketHandle listener_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool closed_ = false;  // CloseApp
    size_t openConnections_ = 0;
    size_t callsInFlight_ = 0;  // calls received and not yet answered
    std::set<SOCKET> sockets_;  // every open client connection (owned by its thread)
    uint64_t eventCount_ = 0;   // events emitted so far
    std::list<std::shared_ptr<EventStream>> streams_;
    std::map<uint64_t, std::shared_ptr<PendingCall>> calls_;  // by the dispatcher's id
    uint64_t nextCall_ = 0;

    std::thread acceptor_;
    // Last: it is destroyed first, while everything its calls reach still exists.
    std::unique_ptr<BridgeDispatcher> dispatcher_;
};

// A fresh secret of `bytes` random bytes from the system's generator, as lower-case hex digits.
Result<std::string> randomToken(size_t bytes = 32);

}  // namespace dx
