// Benchmark, run by hand (prints figures, fails on nothing):
//     scripts/wine-run build/windows/tests/bin/installer_preview_benchmark.exe
// 1. the built installer's start with --preview until its page's first file is served;
// 2. bridge round trips (call → answer) through the preview host: 1,000 calls one after another
//    and 1,000 spread over 8 clients at once;
// 3. events per second the preview transport delivers on one event stream.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "installer/service/shell_relay.h"
#include "installer/shell/preview_host.h"
#include "tests/installer/shell/loopback_client.h"
#include "tests/support/tree_file.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Start of the real program until "/" answers (the page is served; drawing it is the browser's).
void programStart() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    CreatePipe(&read, &write, &inherit, 0);
    // The read end is taken back out of inheritance, so the child gets just the write end of this
    // pipe.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    std::wstring line =
        L"\"" + dx::test::treeFile(DX_INSTALLER_EXE).wstring() + L"\" --preview --no-browser";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Output and errors share one pipe, so an error printed as the first line is shown in the "no
    // address" message below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process{};
    // The clock starts before the process is created, so both printed times include its creation.
    const auto begin = Clock::now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("program start: could not start %s\n", DX_INSTALLER_EXE);
        return;
    }
    // This process must drop its own write end: while it is open, ReadFile would block on a child
    // that exited without printing a line, instead of failing and ending the loop.
    CloseHandle(write);
    std::string out;
    char chunk[256];
    DWORD got = 0;
    while (out.find('\n') == std::string::npos &&
           ReadFile(read, chunk, sizeof chunk, &got, nullptr))
        out.append(chunk, got);
    const double printed = millisSince(begin);
    std::smatch match;
    const std::string first = out.substr(0, out.find('\n'));
    if (!std::regex_match(first, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/#token=(\w+))"))) {
        std::printf("program start: no address (%s)\n", first.c_str());
        // Without a token the program cannot be asked to close, so it is ended by force.
        TerminateProcess(process.hProcess, 1);
        return;
    }
    const auto port = static_cast<uint16_t>(std::stoi(match[1].str()));
    const std::string page = dx::test::exchange(
        port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    std::printf("program start: address printed after %.0f ms, \"/\" answered %d after %.0f ms\n",
                printed, dx::test::statusOf(page), millisSince(begin));
    // The token taken from the printed address goes into the closing call; the program then gets
    // up to 10 seconds to exit.
    dx::test::exchange(port,
                       dx::test::callRequest("Host: 127.0.0.1:" + std::to_string(port) +
                                                 "\r\nX-Dorvex-Token: " + match[2].str() + "\r\n",
                                             R"({"id":1,"method":"CloseApp","args":[]})"));
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(read);
}

// Returns the calls per second with one client and with eight.
std::pair<double, double> roundTrips(dx::PreviewHost& host) {
    const std::string headers = "Host: 127.0.0.1:" + std::to_string(host.port()) +
                                "\r\nX-Dorvex-Token: " + host.token() + "\r\n";
    // One request text serves every call: each travels on its own connection, so the repeated id
    // cannot mix up answers, and a call's time includes connecting and waiting for the server to
    // close.
    const std::string call =
        dx::test::callRequest(headers, R"({"id":1,"method":"DetectGame","args":[]})");
    std::pair<double, double> rates;
    for (int clients : {1, 8}) {
        std::vector<double> times(1000);
        // Hands each index to exactly one thread, so `times` needs no lock. With 8 clients it ends
        // at 1008, as each thread draws one index past the end before it stops.
        std::atomic<int> next = 0;
        const auto begin = Clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                for (int i; (i = next++) < 1000;) {
                    const auto start = Clock::now();
                    dx::test::exchange(host.port(), call);
                    times[i] = millisSince(start);
                }
            });
        for (auto& thread : threads)
            thread.join();
        const double total = millisSince(begin);
        // Sorting turns positions into percentiles: times[500] is the median and times[990] has
        // 990 of the 1000 calls at or below it.
        std::sort(times.begin(), times.end());
        std::printf(
            "round trip, %d client(s): 1000 calls in %.0f ms (%.0f calls/s); median %.2f ms, "
            "99th percentile %.2f ms\n",
            clients, total, 1000 / (total / 1000), times[500], times[990]);
        (clients == 1 ? rates.first : rates.second) = 1000 / (total / 1000);
    }
    return rates;
}

// Opens one event stream, emits 20,000 events from a second thread and counts those that arrive
// here, for 60 seconds or so at most.
void eventRate(dx::PreviewHost& host) {
    dx::test::LoopbackSocket stream(host.port());
    stream.send("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
                "\r\nX-Dorvex-Token: " + host.token() + "\r\n\r\n");
    // Reads past the response head and the opening comment before the first emit, so the count
    // starts with the stream open.
    stream.receive(5s, ": Dorvex\n\n");
    constexpr int kEvents = 20000;
    const dx::Json data = {{"completed", 3}, {"total", 8}, {"message", "Dosyalar yazılıyor…"}};
    const auto begin = Clock::now();
    std::thread emitter([&] {
        for (int i = 0; i < kEvents; ++i)
            host.emit("patch:progress", data);
    });
    size_t received = 0;
    std::string tail;
    while (received < kEvents && millisSince(begin) < 60000) {
        // Without an end marker this gathers for the full 200 ms unless the stream closes, so the
        // total time grows in steps of about that size.
        std::string got = tail + stream.receive(200ms);
        size_t at = 0;
        // A blank line ends each block; blocks that do not begin with "data: " are passed over
        // uncounted.
        for (size_t end; (end = got.find("\n\n", at)) != std::string::npos; at = end + 2)
            if (got.compare(at, 6, "data: ") == 0)
                ++received;
        // A block cut by the end of a read is kept and completed by the next one, so it is counted
        // once.
        tail = got.substr(at);
    }
    // Taken before the join, so waiting for the emitter is not part of the rate.
    const double total = millisSince(begin);
    emitter.join();
    std::printf("events: %zu of %d received in %.0f ms (%.0f events/s)\n", received, kEvents, total,
                received / (total / 1000));
}

}  // namespace

int main() {
    programStart();

    auto bundle = std::make_shared<dx::MemoryBundle>(std::map<std::string, std::string,
                                                              std::less<>>{
        {"games/mw19/game.json",
         R"({"id": "steam-2000950", "title": "Call of Duty: Modern Warfare", "version": "v1"})"}});
    dx::AppEngines engines;
    // Answers at once with a fixed path, so the round trips measure the transport and not a search
    // for the game.
    engines.detectGame = [](const dx::GameManifest&, const dx::GameManifest*) {
        return std::string("C:\\Oyunlar\\MW19");
    };
    auto relay = std::make_shared<dx::ShellRelay>();
    dx::AppService service(bundle, relay, std::move(engines));
    dx::PreviewLimits limits;
    limits.queuedEvents = 1 << 20;  // measure the transport, not the cut-off
    auto host = dx::PreviewHost::start(service, bundle, 0, limits);
    if (!host) {
        std::printf("preview host: %s\n", host.error().text().c_str());
        return 1;
    }
    // The host needs the service and the service needs the relay, so the relay can learn of the
    // host only now.
    relay->attach(host->get());
    const auto [one, eight] = roundTrips(**host);
    eventRate(**host);
    std::printf("ratio calls per second, eight clients / one client: %.2f\n", eight / one);
    // The host is destroyed on return, before the service and the relay, so the relay must let go
    // of its pointer first.
    relay->attach(nullptr);
    return 0;
}
