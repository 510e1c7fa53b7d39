/*
 * Runs a small HTTP server in which one thread accepts and each admitted connection gets its own
 * thread for a single request. A request is checked in stages and then ends as a page file, a call
 * or an event stream. Calls go to the dispatcher, whose messages come back through deliver(),
 * which stores answers for waiting calls and queues events for streams. These threads meet in
 * state guarded by mutex_, and changed_ is notified when a condition that others wait on may have
 * changed. Network sends and receives are done with the mutex released, so a slow client does not
 * hold up the others.
 */
#include "installer/shell/preview_host.h"

#include <bcrypt.h>
#include <ws2tcpip.h>

#include <chrono>
#include <deque>

#include "common/hex_digit.h"
#include "installer/platform/ascii.h"
#include "installer/platform/folder_chooser.h"
#include "installer/platform/winerror.h"
#include "installer/shell/http_framing.h"
#include "installer/shell/page_files.h"

namespace dx {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Reply {
    int status;
    std::string_view reason;
};
constexpr Reply kOk{200, "OK"};
constexpr Reply kBadRequest{400, "Bad Request"};
constexpr Reply kUnauthorized{401, "Unauthorized"};
constexpr Reply kForbidden{403, "Forbidden"};
constexpr Reply kNotFound{404, "Not Found"};
constexpr Reply kMethodNotAllowed{405, "Method Not Allowed"};
constexpr Reply kTimeout{408, "Request Timeout"};
constexpr Reply kLengthRequired{411, "Length Required"};
constexpr Reply kTooLarge{413, "Content Too Large"};
constexpr Reply kHeadTooLarge{431, "Request Header Fields Too Large"};
constexpr Reply kUnavailable{503, "Service Unavailable"};

// Text of a message for the page; text that is not UTF-8 is replaced rather than refused.
std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// send() may take only part of the data, so the loop drops what was taken and goes on with the
// rest. Each piece is at most 1 MiB, which keeps the size within an int. A send that exceeds the
// socket's send timeout fails here as well.
bool sendAll(SOCKET client, std::string_view data) {
    while (!data.empty()) {
        const int sent = ::send(client, data.data(),
                                static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

// Content-Length is the size of `body` even when `withBody` is false, because a HEAD answer
// describes the body that GET would get. "Connection: close" matches serve(), which handles one
// request per connection.
bool sendReply(SOCKET client, Reply reply, std::string_view contentType, std::string_view body,
               bool withBody = true) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       std::string(reply.reason) + "\r\nContent-Type: " + std::string(contentType) +
                       "\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                       "\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
    if (withBody)
        head += body;
    return sendAll(client, head);
}

bool sendError(SOCKET client, Reply reply, std::string_view text) {
    return sendReply(client, reply, "application/json; charset=utf-8",
                     jsonText(Json{{"error", text}}));
}

// Whether the client has closed its side (or the connection broke).
bool clientGone(SOCKET client) {
    // The zero timeout makes select() a mere poll, and an idle connection counts as present.
    // Readable can mean data or an end, so one byte is peeked: 0 or an error means gone, while
    // waiting data stays in place for a later read.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(client, &readable);
    timeval now{0, 0};
    if (select(0, &readable, nullptr, nullptr, &now) <= 0)
        return false;
    char byte;
    return recv(client, &byte, 1, MSG_PEEK) <= 0;
}

// Receives what the client sends next onto `buffer`, waiting until the deadline at most.
enum class Receive { more, closed, timeout };
Receive receiveMore(SOCKET client, std::string& buffer, Clock::time_point deadline) {
    for (;;) {
        // Recomputed on each pass, so an early wake-up of select() cannot extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left <= 0us)
            return Receive::timeout;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        // timeval wants whole seconds and the remainder apart: 1,500,000 microseconds become 1 and
        // 500,000.
        timeval wait{static_cast<long>(left.count() / 1000000),
                     static_cast<long>(left.count() % 1000000)};
        const int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready < 0)
            return Receive::closed;
        // Nothing arrived; the check at the top of the loop decides whether the time is really up.
        if (ready == 0)
            continue;
        char chunk[4096];
        const int got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0)
            return Receive::closed;
        buffer.append(chunk, static_cast<size_t>(got));
        return Receive::more;
    }
}

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool sameSecret(std::string_view given, std::string_view secret) {
    // A difference in length sets a bit that the loop can only add to, never clear. For "ab"
    // against "abc" the result is already 1, and the missing third character is compared as 0. The
    // number of passes depends on the secret alone.
    unsigned char differ = given.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < secret.size(); ++i)
        differ |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    return differ == 0;
}

bool sendRefusal(SOCKET client, HttpRefusal refusal) {
    switch (refusal) {
        case HttpRefusal::headTooLarge:
            return sendError(client, kHeadTooLarge, "istek başlığı çok büyük");
        case HttpRefusal::malformedHead:
            return sendError(client, kBadRequest, "bozuk istek");
        case HttpRefusal::lengthRequired:
            return sendError(client, kLengthRequired, "Content-Length gerekli");
        case HttpRefusal::invalidLength:
            return sendError(client, kBadRequest, "geçersiz Content-Length");
        case HttpRefusal::bodyTooLarge:
            return sendError(client, kTooLarge, "çağrı çok büyük");
    }
    return false;
}

// Receives onto `buffer` until the request framed from it needs no more bytes, or with `headOnly`
// until its head has arrived; `frame` is the last framing. False when the client left or was too
// slow (it is told so).
bool receiveFrame(SOCKET client, std::string& buffer, const HttpFramingLimits& limits,
                  bool headOnly, Clock::time_point deadline, HttpFrame& frame) {
    for (;;) {
        // The whole buffer is framed anew after each receive, so no parsing state is kept between
        // passes. A refused request also ends the loop with true, and the caller must look at
        // `frame` to tell it from a complete one.
        frame = frameHttpRequest(buffer, limits);
        if (frame.state != HttpFrame::State::needMore || (headOnly && frame.request))
            return true;
        switch (receiveMore(client, buffer, deadline)) {
            case Receive::more:
                break;
            case Receive::closed:
                return false;
            case Receive::timeout:
                sendError(client, kTimeout, "istek zamanında gelmedi");
                return false;
        }
    }
}

// Ends the sending side and reads what the client still sends (briefly), so that a refusal sent
// before the whole request was read reaches the client instead of being lost to a reset.
void lingeringClose(SOCKET client) {
    // Only sending ends here; the socket must stay open for the reads below. They stop at 500 ms,
    // at 1 MiB, or when the client closes, whichever comes first, so a client that keeps sending
    // cannot hold the thread.
    shutdown(client, SD_SEND);
    std::string discard;
    const auto deadline = Clock::now() + 500ms;
    while (discard.size() < (1 << 20) && receiveMore(client, discard, deadline) == Receive::more) {
    }
}

}  // namespace

// One open /api/events connection. deliver() fills the queue and serveEvents() empties it, while
// serveCall() compares `sent` with the number of events its answer has to follow. All fields are
// guarded by the host's mutex_.
struct PreviewHost::EventStream {
    std::deque<std::pair<uint64_t, std::string>> queue;  // event number, text to send
    uint64_t sent = 0;  // every event up to this number has been handed to the client
    bool cut = false;   // fell too far behind, or an answer could not wait for it
};

// A call waiting for its answer, shared by the thread in serveCall() and the map that deliver()
// searches. `pageId` is the id the page chose, put back into the answer in place of the host's own
// number.
struct PreviewHost::PendingCall {
    Json pageId;
    std::optional<Json> answer;
    uint64_t eventsBefore = 0;  // events emitted before the answer
};

Result<std::string> randomToken(size_t bytes) {
    std::vector<uint8_t> random(bytes);
    const NTSTATUS status = BCryptGenRandom(
        nullptr, random.data(), static_cast<ULONG>(random.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // A negative NTSTATUS is a failure; no token is made from the buffer then.
    if (status < 0)
        return fail(
            errorf("rastgele anahtar üretilemedi (NTSTATUS %d)", static_cast<int64_t>(status)));
    // Each byte gives two digits, so the default 32 bytes make 64 characters.
    return lowerHex(random);
}

PreviewHost::PreviewHost(AppService& service, std::shared_ptr<const Bundle> bundle,
                         PreviewLimits limits)
    : bundle_(std::move(bundle)), limits_(limits) {
    // The dispatcher hands back both answers and events through this one callback, and deliver()
    // tells them apart.
    dispatcher_ = std::make_unique<BridgeDispatcher>(
        service, [this](const Json& message) { deliver(message); });
}

Result<std::unique_ptr<PreviewHost>> PreviewHost::start(AppService& service,
                                                        std::shared_ptr<const Bundle> bundle,
                                                        uint16_t port, PreviewLimits limits) {
    // The static initializer runs once per process, even with several hosts, and its result is
    // kept: a failed startup is reported again by each later start().
    static const int startup = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (startup != 0)
        return fail(systemError(static_cast<uint32_t>(startup), "WSAStartup", ""));
    std::unique_ptr<PreviewHost> host(new PreviewHost(service, std::move(bundle), limits));
    Result<std::string> token = randomToken();
    if (!token)
        return fail(std::move(token.error()));
    host->token_ = std::move(*token);

    host->listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!host->listener_)
        return fail(systemError(static_cast<uint32_t>(WSAGetLastError()), "socket", ""));
    BOOL exclusive = TRUE;  // no other program may bind the same port beside us
    setsockopt(host->listener_.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binding to the loopback address alone keeps other machines from connecting.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(host->listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            0 ||
        listen(host->listener_.get(), SOMAXCONN) != 0)
        return fail(systemError(static_cast<uint32_t>(WSAGetLastError()), "bind 127.0.0.1",
                                std::to_string(port)));
    // With port 0 the system picks the port, so the real number is read back. address() and the
    // Host check in serve() depend on it.
    int length = sizeof address;
    getsockname(host->listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    host->port_ = ntohs(address.sin_port);
    // Started last, because connection threads read port_ and token_ without the lock. The raw
    // pointer stays valid since stop(), which the destructor calls, joins this thread.
    host->acceptor_ = std::thread([raw = host.get()] { raw->acceptLoop(); });
    return host;
}

PreviewHost::~PreviewHost() {
    stop();
    dispatcher_.reset();  // joins the workers while the host they answer through still exists
}

std::string PreviewHost::address() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/#token=" + token_;
}

void PreviewHost::wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return closed_ || stopping_; });
}

// The order matters: running calls get a short time to answer, then new connections are shut out,
// then the open ones are broken off, and last the threads are waited for.
void PreviewHost::stop() {
    // Calls under way (CloseApp among them) answer first; update checks give up at once.
    if (dispatcher_)
        dispatcher_->abandonAll();
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // An earlier stop() has already closed the listener, as when the destructor follows an
        // explicit call.
        if (stopping_ && !listener_)
            return;
        // The wait releases the mutex, so deliver() can still store answers and serveCall() can
        // send them. After two seconds the shutdown goes on regardless.
        changed_.wait_for(hold, 2s, [this] { return callsInFlight_ == 0; });
        // Set before the listener closes, so that acceptLoop() finds it true when accept() fails
        // and ends instead of trying again.
        stopping_ = true;
        listener_.close();  // ends accept()
        // The sockets are shut down but not closed, because each belongs to its connection thread.
        // The blocked calls return there, and that thread does the closing.
        for (SOCKET socket : sockets_)
            shutdown(socket, SD_BOTH);  // ends every receive and send
    }
    changed_.notify_all();
    if (acceptor_.joinable())
        acceptor_.join();
    std::unique_lock<std::mutex> hold(mutex_);
    // Connection threads are detached and cannot be joined, so their count is awaited instead.
    changed_.wait(hold, [this] { return openConnections_ == 0; });
}

bool PreviewHost::hasApplication() const {
    return true;
}

Result<std::string> PreviewHost::chooseFolder(const std::string& title) {
    return showFolderChooser(nullptr, title);
}

void PreviewHost::emit(std::string_view event, const Json& data) {
    if (dispatcher_)
        dispatcher_->emit(event, data);
}

// Only wakes wait(); the server keeps running until stop(), so the call that asked for closing can
// still be answered.
void PreviewHost::close() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void PreviewHost::acceptLoop() {
    for (;;) {
        SOCKET listener;
        {
            // stop() closes the handle under this mutex, so its value is copied under it too.
            // accept() itself blocks and must run without the lock, or no other thread could
            // proceed.
            const std::lock_guard<std::mutex> hold(mutex_);
            listener = listener_.get();
        }
        if (listener == INVALID_SOCKET)
            return;
        SocketHandle client(accept(listener, nullptr, nullptr));
        if (!client) {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (stopping_)
                return;
            continue;
        }
        const DWORD sendMillis = limits_.sendMillis;
        // Bounds how long a blocked send() lasts for a client that does not read. sendAll() then
        // reports failure and the connection ends.
        setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO,
                   reinterpret_cast<const char*>(&sendMillis), sizeof sendMillis);
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // At the limit the client gets a 503 and its socket is closed when `client` goes out
            // of scope. The lock is dropped first because sending can block.
            if (stopping_ || openConnections_ >= limits_.connections) {
                hold.unlock();
                sendError(client.get(), kUnavailable, "çok fazla bağlantı");
                continue;
            }
            // Registered before the thread starts, so a stop() in between still sees the
            // connection, shuts it down and waits for it.
            ++openConnections_;
            sockets_.insert(client.get());
        }
        std::thread([this, client = std::move(client)]() mutable {
            try {
                serve(client.get());
            } catch (...) {
                // A connection that fails ends alone; the host goes on.
            }
            lingeringClose(client.get());
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                // Removal and closing share one lock. Otherwise stop() could shut down a socket
                // number already closed, and perhaps given to a new socket.
                sockets_.erase(client.get());
                client.close();
                --openConnections_;
            }
            changed_.notify_all();
        }).detach();
    }
}

// Handles one request, from cheap checks to costly ones: framing of the head, Host, Origin, path,
// token, method, and only then the body of a call. Each failed check answers and returns.
void PreviewHost::serve(SOCKET client) {
    // One deadline covers head and body together, so a client gains no time by sending the body
    // slowly.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.requestMillis);
    const HttpFramingLimits framing{limits_.headBytes, limits_.bodyBytes};
    std::string buffer;
    HttpFrame frame;
    // The head first: who asks, and for what, is judged before anything about a body.
    if (!receiveFrame(client, buffer, framing, true, deadline, frame))
        return;
    if (!frame.request) {
        sendRefusal(client, frame.refusal);
        return;
    }
    const HttpRequest request = std::move(*frame.request);

    // This server, by name: a page of a foreign site that had its own name resolve to 127.0.0.1
    // sends its own name in Host.
    const std::string port = ":" + std::to_string(port_);
    const std::string_view host = request.header("host").value_or("");
    if (host != "127.0.0.1" + port && !equalFoldAscii(host, "localhost" + port)) {
        sendError(client, kForbidden, "yabancı Host");
        return;
    }
    // A request without Origin passes, as browsers leave the header out of many plain GET
    // requests.
    if (const auto origin = request.header("origin");
        origin && *origin != "http://127.0.0.1" + port &&
        !equalFoldAscii(*origin, "http://localhost" + port)) {
        sendError(client, kForbidden, "yabancı Origin");
        return;
    }

    const std::string_view path = request.path();
    // Page files need no token: the browser keeps the fragment of the address to itself, so the
    // page must load before its script can send the token.
    if (!path.starts_with("/api/")) {
        if (request.method != "GET" && request.method != "HEAD") {
            sendError(client, kMethodNotAllowed, "yalnızca GET");
            return;
        }
        // The origin is built from the Host just accepted, so the page works under both names.
        // Without a bundle the answer is 404.
        const PageAnswer answer =
            bundle_ ? answerPageRequest(*bundle_, "http://" + std::string(host), path)
                    : PageAnswer{404, "Not Found", std::nullopt};
        if (!answer.file) {
            sendError(client, Reply{answer.status, answer.reason}, "dosya yok");
            return;
        }
        const std::span<const uint8_t> bytes = answer.file->bytes;
        sendReply(client, kOk, answer.file->contentType,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  request.method == "GET");
        return;
    }

    // A missing header is compared as empty text, which cannot equal the non-empty token.
    if (!sameSecret(request.header("x-dorvex-token").value_or(""), token_)) {
        sendError(client, kUnauthorized, "geçersiz ya da eksik X-Dorvex-Token");
        return;
    }
    if (path == "/api/events") {
        if (request.method != "GET")
            sendError(client, kMethodNotAllowed, "yalnızca GET");
        else
            serveEvents(client);
        return;
    }
    if (path != "/api/call") {
        sendError(client, kNotFound, "bilinmeyen adres");
        return;
    }
    if (request.method != "POST") {
        sendError(client, kMethodNotAllowed, "yalnızca POST");
        return;
    }
    // Continues with the same buffer, since part of the body may have arrived with the head. Bytes
    // already received are framed again, not awaited again.
    if (!receiveFrame(client, buffer, framing, false, deadline, frame))
        return;
    if (frame.state == HttpFrame::State::refused) {
        sendRefusal(client, frame.refusal);
        return;
    }
    serveCall(client, std::string(frame.body));
}

// Registers the call, passes it to the dispatcher, waits for deliver() to store the answer, lets
// the event streams catch up and then replies. A call given up by its client or cut off by stop()
// gets no reply.
void PreviewHost::serveCall(SOCKET client, const std::string& body) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++callsInFlight_;
    }
    // Lowers the count on each way out, exceptions included, and after the reply was sent, which
    // is what stop() waits for. It must stay declared before `hold`: locals are destroyed in
    // reverse order, so the mutex is free again when this destructor locks it.
    struct Done {
        PreviewHost* host;
        ~Done() {
            {
                const std::lock_guard<std::mutex> hold(host->mutex_);
                --host->callsInFlight_;
            }
            host->changed_.notify_all();
        }
    } done{this};
    Result<Json> call = parseJson(body);
    if (!call) {
        sendError(client, kBadRequest, "geçersiz çağrı: " + call.error().text());
        return;
    }
    if (!call->is_object() || !call->contains("method") || !(*call)["method"].is_string()) {
        sendError(client, kBadRequest, "geçersiz çağrı: yöntem adı yok");
        return;
    }
    auto pending = std::make_shared<PendingCall>();
    // A call without an id is answered with a null id.
    pending->pageId = call->value("id", Json(nullptr));
    uint64_t id;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // The host numbers calls itself, because two tabs may use the same id at once.
        id = ++nextCall_;
        // Entered before the dispatcher is told, since deliver() drops an answer whose number is
        // not in the map.
        calls_[id] = pending;
    }
    dispatcher_->call(id, (*call)["method"].get<std::string>(), call->value("args", Json::array()));

    std::unique_lock<std::mutex> hold(mutex_);
    while (!pending->answer && !stopping_) {
        // True means an answer or a stop. False means 100 ms passed, and the client is then
        // checked, as nothing else would show that it left.
        if (changed_.wait_for(hold, 100ms, [&] { return pending->answer || stopping_; }))
            break;
        hold.unlock();
        const bool gone = clientGone(client);
        hold.lock();
        if (gone) {
            // Once erased, a late answer finds no entry and is dropped. The mutex is released
            // before abandon(), as deliver() needs it too.
            calls_.erase(id);
            hold.unlock();
            dispatcher_->abandon(id);
            return;
        }
    }
    calls_.erase(id);
    if (!pending->answer)
        return;
    // Every event emitted before the answer goes out first, on every open stream.
    const auto caughtUp = [&] {
        for (const auto& stream : streams_)
            if (!stream->cut && stream->sent < pending->eventsBefore)
                return false;
        return true;
    };
    // A stream that is still behind when the time is up is cut, so one stalled tab delays the
    // answer only this long and does not see it overtake its events.
    if (!changed_.wait_for(hold, std::chrono::milliseconds(limits_.sendMillis), caughtUp)) {
        for (const auto& stream : streams_)
            if (stream->sent < pending->eventsBefore)
                stream->cut = true;
        changed_.notify_all();
    }
    const Json answer = std::move(*pending->answer);
    hold.unlock();
    sendReply(client, kOk, "application/json; charset=utf-8", jsonText(answer));
}

// Keeps the connection open and alternates between waiting under the lock and sending without it,
// until the client leaves, the stream is cut or the host stops.
void PreviewHost::serveEvents(SOCKET client) {
    auto stream = std::make_shared<EventStream>();
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // The stream begins at the present: earlier events are neither sent to it nor awaited from
        // it. Events emitted while the header below goes out are already queued.
        stream->sent = eventCount_;
        streams_.push_back(stream);
    }
    bool open = sendAll(client,
                        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                        "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                        "Connection: close\r\n\r\n: Dorvex\n\n");
    std::unique_lock<std::mutex> hold(mutex_);
    while (open) {
        const bool ready = changed_.wait_for(
            hold, 15s, [&] { return !stream->queue.empty() || stream->cut || stopping_; });
        if (stream->cut || stopping_)
            break;
        std::deque<std::pair<uint64_t, std::string>> batch;
        // Taking the whole queue at once frees it for deliver() during the send, and the limit on
        // queued events then counts only newer ones.
        batch.swap(stream->queue);
        hold.unlock();
        std::string text;
        for (const auto& [number, event] : batch)
            text += event;
        // A comment line keeps an idle stream alive and shows when the client has gone.
        open = sendAll(client, ready ? std::string_view(text) : std::string_view(":\n\n")) &&
               !clientGone(client);
        hold.lock();
        // Advanced only after the whole batch went out, so `sent` never runs ahead of the client.
        // After a keep-alive the batch is empty and has no last element to read.
        if (open && !batch.empty())
            stream->sent = batch.back().first;
        // Wakes the calls in serveCall() that wait for this stream to catch up.
        changed_.notify_all();
    }
    // Also releases calls waiting for this stream, as they look only at the streams in the list.
    streams_.remove(stream);
    hold.unlock();
    changed_.notify_all();
}

// Called by the dispatcher for each message. Events are numbered and queued for all uncut streams
// with room; an answer is matched to its call by the host's number.
void PreviewHost::deliver(const Json& message) {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (message.contains("event")) {
            const uint64_t number = ++eventCount_;
            // The JSON is dumped without line breaks, so one "data:" line holds it, and the blank
            // line ends the event.
            const std::string text = "data: " + jsonText(message) + "\n\n";
            for (const auto& stream : streams_) {
                // The event is dropped for this stream, but serveEvents() ends on `cut` before it
                // takes another batch, so the page does not receive later events past the gap.
                if (stream->queue.size() >= limits_.queuedEvents)
                    stream->cut = true;
                else
                    stream->queue.emplace_back(number, text);
            }
        } else if (message.contains("id") && message["id"].is_number_unsigned()) {
            const auto call = calls_.find(message["id"].get<uint64_t>());
            if (call == calls_.end())
                return;  // abandoned by its client
            Json answer = message;
            answer["id"] = call->second->pageId;
            call->second->answer = std::move(answer);
            // Read under the same lock that numbers events, so the order is exact: an answer
            // arriving after event 7 waits for 1 to 7 and not for 8.
            call->second->eventsBefore = eventCount_;
        }
    }
    changed_.notify_all();
}

}  // namespace dx
