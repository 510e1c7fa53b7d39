/*
 * Runs a real PreviewHost inside the test process and speaks raw HTTP to it. A request goes from
 * the loopback client through the host to an AppService whose engines are fakes; events go back
 * through a relay to the host and out on the event stream. The relay is created first, then the
 * service, then the host, and the relay's pointer is set last and must be cleared before the host
 * is destroyed. The fakes share a call counter and a stop flag with the tests, which use them to
 * tell whether a request got through or was abandoned.
 */
#include "installer/shell/preview_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/installer/shell/loopback_client.h"

namespace dx {
namespace {

using namespace std::chrono_literals;
using test::bodyOf;
using test::callRequest;
using test::exchange;
using test::statusOf;

constexpr const char* kProfile =
    R"({"id": "steam-2000950", "title": "Call of Duty: Modern Warfare", "version": "v1.0.10"})";
// The page test compares the served body with this text byte for byte.
constexpr const char* kIndex = "<!doctype html><title>Dorvex</title>";

// A preview host in this process over fake engines that count what reaches them.
struct Preview {
    // Builds the chain from the engines up to the host. The fakes capture `this`, so the host must
    // be gone before this object's members are.
    explicit Preview(PreviewLimits limits = {}) {
        AppEngines engines;
        // The path has letters outside ASCII, so an answer that matches also shows that the text
        // survived the trip as UTF-8.
        engines.detectGame = [this](const GameManifest&, const GameManifest*) {
            ++calls;
            return std::string("C:\\Oyunlar\\Çağrı");
        };
        // Reports steps 0 to 8, which makes nine events, all before it returns.
        engines.install = [this](const GameManifest&, const std::string&, bool, bool,
                                 const ProgressCallback& progress) {
            ++calls;
            for (int step = 0; step <= 8; ++step)
                progress(step, 8, "Adım " + std::to_string(step));
            return Status{};
        };
        // Stands for a long check: it blocks until its stop token fires, or for 20 seconds, and
        // records which of the two happened.
        engines.checkPatchUpdate = [this](
                                       std::stop_token stop,
                                       const GameManifest&) -> Result<std::optional<PatchUpdate>> {
            ++calls;
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock<std::mutex> hold(mutex);
            // The predicate is always false, so a stray wake-up cannot end the wait; a stop
            // request or the timeout can.
            never.wait_for(hold, stop, 20s, [] { return false; });
            stopped = stop.stop_requested();
            return fail(Error("iptal"));
        };
        auto bundle =
            std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
                {"games/mw19/game.json", kProfile}, {"frontend/index.html", kIndex}});
        service = std::make_unique<AppService>(bundle, relay, std::move(engines));
        // Port 0 leaves the choice open; tests read the real port from host->port(), so several
        // hosts can run side by side.
        auto started = PreviewHost::start(*service, bundle, 0, limits);
        if (!started) {
            // A constructor cannot hand back a failure and the tests use `host` unchecked, so the
            // failure is recorded and the process ends here.
            ADD_FAILURE() << started.error().text();
            std::abort();
        }
        host = std::move(*started);
        // Until this line the relay drops events and reports no application.
        relay->host = host.get();
    }
    // The relay lets go before the host is destroyed, so no later event follows a dangling
    // pointer. The explicit reset matters too: `calls` and `stopped` are declared after `host` and
    // would otherwise be destroyed before it, while the fakes write to them.
    ~Preview() {
        relay->host = nullptr;
        host.reset();
    }

    std::string self() const { return "127.0.0.1:" + std::to_string(host->port()); }
    // The headers of an accepted call. There is no Origin line among them, so a request without
    // one must be let through.
    std::string goodHeaders() const {
        return "Host: " + self() + "\r\nX-Dorvex-Token: " + host->token() + "\r\n";
    }

    // The service reaches the host through this, as in the program.
    struct Relay : Shell {
        bool hasApplication() const override { return host && host->hasApplication(); }
        Result<std::string> chooseFolder(const std::string&) override { return std::string(); }
        // Events sent while no host is set are dropped.
        void emit(std::string_view event, const Json& data) override {
            if (host)
                host->emit(event, data);
        }
        void minimize() override {}
        // The path by which CloseApp gets from the service to the host and ends its wait().
        void close() override {
            if (host)
                host->close();
        }
        PreviewHost* host = nullptr;
    };
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    std::unique_ptr<AppService> service;
    std::unique_ptr<PreviewHost> host;
    // Atomic, as the engines change these while the test's own thread is reading or waiting.
    std::atomic<int> calls = 0;
    std::atomic<bool> stopped = false;
};

TEST(PreviewHostTest, AddressAndTokenAreFreshPerRun) {
    Preview first;
    Preview second;
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64}))");
    std::smatch match;
    const std::string text = first.host->address();
    ASSERT_TRUE(std::regex_match(text, match, address)) << text;
    EXPECT_EQ(match[1].str(), std::to_string(first.host->port()));
    EXPECT_EQ(match[2].str(), first.host->token());
    // Both hosts are alive at once, so equal tokens would mean a fixed value, and equal ports a
    // shared listener.
    EXPECT_NE(first.host->token(), second.host->token());
    EXPECT_NE(first.host->port(), second.host->port());
}

TEST(PreviewHostTest, ServesThePageFromTheCarriedFilesWithoutCachingOrCors) {
    Preview preview;
    const std::string page = exchange(
        preview.host->port(),
        "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(preview.host->port()) +
            "\r\nOrigin: http://127.0.0.1:" + std::to_string(preview.host->port()) + "\r\n\r\n");
    EXPECT_EQ(statusOf(page), 200) << page;
    EXPECT_EQ(bodyOf(page), kIndex);
    EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_EQ(page.find("Access-Control"), std::string::npos);
    // Sent as written, where a browser would resolve the ".." before sending; the path must not
    // climb out of the page's folder to another carried file.
    const std::string missing = exchange(
        preview.host->port(), "GET /../game.json HTTP/1.1\r\nHost: " + preview.self() + "\r\n\r\n");
    EXPECT_EQ(statusOf(missing), 404) << missing;
}

// Requests the host refuses before anything reaches the service.
TEST(PreviewHostTest, RefusesForeignOrBrokenRequestsAndLeavesTheServiceAlone) {
    Preview preview;
    const std::string port = std::to_string(preview.host->port());
    const std::string token = preview.host->token();
    // A call that would succeed with good headers, so a refusal comes from what a case changes
    // around it.
    const std::string call = R"({"id": 1, "method": "DetectGame", "args": []})";
    std::string wrongToken = token;
    // Changes one character to a different hex digit, keeping the length at 64: a leading 'a'
    // becomes 'b', anything else becomes 'a'.
    wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';
    // Each case names the status that its own defect must produce. The oversized body only
    // announces 70,000 bytes and sends none, so the 413 has to come from the length line alone;
    // such cases are written out by hand because callRequest computes a true length.
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"no token", callRequest("Host: 127.0.0.1:" + port + "\r\n", call), 401},
        {"wrong token",
         callRequest("Host: 127.0.0.1:" + port + "\r\nX-Dorvex-Token: " + wrongToken + "\r\n",
                     call),
         401},
        {"token cut short",
         callRequest(
             "Host: 127.0.0.1:" + port + "\r\nX-Dorvex-Token: " + token.substr(0, 32) + "\r\n",
             call),
         401},
        {"token twice",
         callRequest("Host: 127.0.0.1:" + port + "\r\nX-Dorvex-Token: " + token +
                         "\r\nX-Dorvex-Token: " + token + "\r\n",
                     call),
         400},
        {"foreign host",
         callRequest("Host: dorvex.example:" + port + "\r\nX-Dorvex-Token: " + token + "\r\n",
                     call),
         403},
        {"other port", callRequest("Host: 127.0.0.1:1\r\nX-Dorvex-Token: " + token + "\r\n", call),
         403},
        {"no host", callRequest("X-Dorvex-Token: " + token + "\r\n", call), 403},
        {"foreign origin",
         callRequest("Host: 127.0.0.1:" + port + "\r\nOrigin: http://dorvex.example\r\n" +
                         "X-Dorvex-Token: " + token + "\r\n",
                     call),
         403},
        {"opaque origin",
         callRequest(
             "Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\nX-Dorvex-Token: " + token + "\r\n",
             call),
         403},
        {"https origin",
         callRequest("Host: 127.0.0.1:" + port + "\r\nOrigin: https://127.0.0.1:" + port +
                         "\r\nX-Dorvex-Token: " + token + "\r\n",
                     call),
         403},
        {"oversized body",
         "POST /api/call HTTP/1.1\r\n" + preview.goodHeaders() + "Content-Length: 70000\r\n\r\n",
         413},
        {"malformed JSON", callRequest(preview.goodHeaders(), R"({"id": 1, "method": )"), 400},
        {"no method", callRequest(preview.goodHeaders(), R"({"id": 1, "args": []})"), 400},
        {"no length", "POST /api/call HTTP/1.1\r\n" + preview.goodHeaders() + "\r\n", 411},
        {"bad length",
         "POST /api/call HTTP/1.1\r\n" + preview.goodHeaders() + "Content-Length: -5\r\n\r\n", 400},
        {"chunked",
         "POST /api/call HTTP/1.1\r\n" + preview.goodHeaders() +
             "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"call by GET", "GET /api/call HTTP/1.1\r\n" + preview.goodHeaders() + "\r\n", 405},
        {"preflight", "OPTIONS /api/call HTTP/1.1\r\n" + preview.goodHeaders() + "\r\n", 405},
        {"unknown API", "GET /api/secrets HTTP/1.1\r\n" + preview.goodHeaders() + "\r\n", 404},
        {"events without token", "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
         401},
        {"bad request line", "BREW /api/call\r\n\r\n", 400},
        {"absolute target", "GET http://127.0.0.1:" + port + "/ HTTP/1.1\r\n\r\n", 400},
        {"oversized head",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nX-Pad: " + std::string(20000, 'a') +
             "\r\n\r\n",
         431},
    };
    // The cases share one host, so each also shows that the refusals before it left the host
    // serving.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = exchange(preview.host->port(), c.request);
        EXPECT_EQ(statusOf(answer), c.status) << answer;
        // A clear reason in the body, and nothing that lets another site read it.
        EXPECT_TRUE(Json::parse(bodyOf(answer), nullptr, false).contains("error")) << answer;
        EXPECT_EQ(answer.find("Access-Control"), std::string::npos);
    }
    // Checked after the whole table: one request slipping through to an engine would raise it.
    EXPECT_EQ(preview.calls, 0);
}

// A client that sends its request too slowly is cut off without holding up anyone else.
TEST(PreviewHostTest, ASlowClientTimesOutAndOthersAreServedMeanwhile) {
    PreviewLimits limits;
    limits.requestMillis = 1000;
    Preview preview(limits);
    // The blank line that ends the head never comes.
    test::LoopbackSocket slowHead(preview.host->port());
    slowHead.send("POST /api/call HTTP/1.1\r\nHost: " + preview.self() + "\r\n");
    // Promises 100 bytes of body and sends 9.
    test::LoopbackSocket slowBody(preview.host->port());
    slowBody.send("POST /api/call HTTP/1.1\r\n" + preview.goodHeaders() +
                  "Content-Length: 100\r\n\r\n{\"id\": 1,");

    const auto begin = std::chrono::steady_clock::now();
    const std::string served = exchange(
        preview.host->port(),
        callRequest(preview.goodHeaders(), R"({"id": "ç", "method": "DetectGame", "args": []})"));
    // Below the 1000 ms limit, so the good call cannot have waited for a slow client to time out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 900ms);
    EXPECT_EQ(statusOf(served), 200) << served;
    // The id comes back as it was sent, here a string and not a number.
    EXPECT_EQ(Json::parse(bodyOf(served)), (Json{{"id", "ç"}, {"result", "C:\\Oyunlar\\Çağrı"}}));

    // The 5 seconds are an upper bound; receive returns as soon as the host closes the connection.
    for (test::LoopbackSocket* slow : {&slowHead, &slowBody}) {
        const std::string answer = slow->receive(5s);
        EXPECT_EQ(statusOf(answer), 408) << answer;
    }
    EXPECT_EQ(preview.calls, 1);
}

// An install through the transport: every progress event is on the event stream before the
// install's answer is sent.
TEST(PreviewHostTest, EventsReachTheStreamBeforeTheCallAnswers) {
    Preview preview;
    test::LoopbackSocket events(preview.host->port());
    events.send("GET /api/events HTTP/1.1\r\n" + preview.goodHeaders() + "\r\n");
    // A response head ends in "\r\n\r\n", which does not contain "\n\n". The marker therefore
    // matches the end of the first block in the stream, so the stream is open before the install
    // begins.
    const std::string head = events.receive(5s, "\n\n");
    ASSERT_EQ(statusOf(head), 200) << head;
    EXPECT_NE(head.find("Content-Type: text/event-stream\r\n"), std::string::npos);
    EXPECT_NE(head.find("Cache-Control: no-store\r\n"), std::string::npos);

    const std::string answer =
        exchange(preview.host->port(),
                 callRequest(preview.goodHeaders(),
                             R"({"id": 7, "method": "Install", "args": ["C:\\Oyunlar\\MW19"]})"));
    // An install that succeeds answers with an empty array.
    EXPECT_EQ(Json::parse(bodyOf(answer)), (Json{{"id", 7}, {"result", Json::array()}}));
    // Already there: read without waiting for more.
    const std::string streamed = events.receive(20ms);
    std::vector<Json> data;
    for (size_t at = 0; (at = streamed.find("data: ", at)) != std::string::npos;) {
        const size_t end = streamed.find("\n\n", at);
        ASSERT_NE(end, std::string::npos) << streamed;
        // Skips the 6 characters of "data: " and stops before the blank line: with `at` 10 and
        // `end` 50 it takes 34 characters from position 16.
        data.push_back(Json::parse(streamed.substr(at + 6, end - at - 6)));
        at = end;
    }
    // Steps 0 to 8 make nine. This has to be an ASSERT, as the loop below indexes `data` by step.
    ASSERT_EQ(data.size(), 9u) << streamed;
    for (int step = 0; step <= 8; ++step)
        EXPECT_EQ(data[step], (Json{{"event", "patch:progress"},
                                    {"data",
                                     {{"completed", step},
                                      {"total", 8},
                                      {"message", "Adım " + std::to_string(step)}}}}));
}

// A page that gives up on the update check closes the call's connection: the check stops.
TEST(PreviewHostTest, ClosingACallsConnectionAbandonsIt) {
    Preview preview;
    test::LoopbackSocket call(preview.host->port());
    // The request leaves out "args" altogether, and the call must still reach its engine.
    call.send(callRequest(preview.goodHeaders(), R"({"id": 1, "method": "CheckPatchUpdate"})"));
    // Waits up to 5 seconds for the check to be running; closing earlier could end the call before
    // there was anything to stop.
    for (int i = 0; i < 500 && preview.calls == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(preview.calls, 1);
    call.close();
    // These 5 seconds are well inside the fake's own 20, so the flag can be set in time only by a
    // stop request.
    for (int i = 0; i < 500 && !preview.stopped; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(preview.stopped);
}

// CloseApp ends the host's wait, which ends the program; the call is still answered while the
// host stops.
TEST(PreviewHostTest, CloseAppEndsTheWaitAndIsAnswered) {
    Preview preview;
    std::string answer;
    // The call needs its own thread: exchange blocks until the answer is complete, while this
    // thread sits in wait().
    std::thread closer([&] {
        answer = exchange(
            preview.host->port(),
            callRequest(preview.goodHeaders(), R"({"id": 1, "method": "CloseApp", "args": []})"));
    });
    const auto begin = std::chrono::steady_clock::now();
    preview.host->wait();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    // Same order as in ~Preview, which later finds both pointers empty. The host is torn down
    // while the call may still be open, which is the moment under test.
    preview.relay->host = nullptr;
    preview.host.reset();
    // `answer` is written by the other thread, so it may be read only after the join.
    closer.join();
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(bodyOf(answer), R"({"id":1,"result":null})");
}

}  // namespace
}  // namespace dx
