/*
 * Sends calls to a BridgeDispatcher as the page would and checks the JSON messages that come back.
 * Bridge joins a service over fake engines, a recording shell and a Page: calls enter through the
 * dispatcher, while answers and the shell's events both end up in Page. Calls overlap and answers
 * arrive out of step with the test's thread, so Page guards its lists with a mutex and tests wait
 * for an answer by its id. The shell and the dispatcher need each other, so Bridge links them
 * after construction and unlinks them before its members are destroyed.
 */
#include "installer/service/bridge_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace dx {
namespace {

using namespace std::chrono_literals;

// Only the id, title and version are given; the title comes back in the folder chooser's caption,
// which the first test checks.
constexpr const char* kProfile =
    R"({"id": "steam-2000950", "title": "Call of Duty: Modern Warfare", "version": "v1.0.10"})";

// Everything the dispatcher sends, in order, with a wait for what a test expects next.
class Page {
  public:
    // An answer is stored twice: messages_ keeps the full order for good, while answers_ is used
    // up by answerTo. Events carry no id and go to messages_ alone.
    void receive(const Json& message) {
        const std::lock_guard<std::mutex> hold(mutex_);
        messages_.push_back(message);
        // A null id counts as present, so the answer to text that could not be parsed is kept too
        // and is found with answerTo(nullptr).
        if (message.contains("id"))
            answers_.push_back(message);
        changed_.notify_all();
    }
    // The next answer to `id`, taken from those not yet looked at; fails the test when none comes
    // within 10 s.
    Json answerTo(const Json& id) {
        std::unique_lock<std::mutex> hold(mutex_);
        Json found;
        // The condition is tested under the lock and once before any sleep, so an answer that came
        // before this call is found at once. A match is removed, so a second wait for the same id
        // needs a new answer.
        changed_.wait_for(hold, 10s, [&] {
            for (auto at = answers_.begin(); at != answers_.end(); ++at)
                if ((*at)["id"] == id) {
                    // The element is moved out before it is erased, and the loop ends here because
                    // erase invalidates the iterator.
                    found = std::move(*at);
                    answers_.erase(at);
                    return true;
                }
            return false;
        });
        // After a timeout found is still null. An ASSERT macro cannot be used, as it needs a
        // function that returns void, so the caller goes on with the null value.
        EXPECT_FALSE(found.is_null()) << "no answer to " << id.dump();
        return found;
    }
    // Returns a copy, so a test can walk the list without the lock while more messages may still
    // arrive.
    std::vector<Json> messages() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return messages_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Json> messages_;
    std::vector<Json> answers_;
};

// The window host as the service sees it: events go to the dispatcher.
class BridgeShell : public Shell {
  public:
    bool hasApplication() const override { return true; }
    Result<std::string> chooseFolder(const std::string& title) override {
        chooserTitle = title;
        // The padding of spaces and a tab is deliberate: the BrowseFolder case expects the path
        // without it.
        return std::string("  C:\\Oyunlar\\MW19 \t");
    }
    // With no dispatcher linked the event is dropped.
    void emit(std::string_view event, const Json& data) override {
        if (dispatcher)
            dispatcher->emit(event, data);
    }
    void minimize() override { ++minimized; }
    void close() override { ++closed; }

    // Not owned. Bridge sets it once its dispatcher exists and clears it first thing in its
    // destructor.
    BridgeDispatcher* dispatcher = nullptr;
    std::string chooserTitle;
    int minimized = 0;
    int closed = 0;
};

// A service over fake engines, a dispatcher and the page it answers.
struct Bridge {
    // Members are initialised in the order they are declared, which this list depends on: the
    // service takes the shell, and the dispatcher takes the service.
    explicit Bridge(AppEngines engines)
        : shell(std::make_shared<BridgeShell>()),
          service(std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
                      {"games/mw19/game.json", kProfile}}),
                  shell, std::move(engines)),
          dispatcher(service, [this](const Json& message) { page.receive(message); }) {
        shell->dispatcher = &dispatcher;
    }
    // The body runs before any member is destroyed, so the shell, which is shared and may outlive
    // the dispatcher, is not left with a dangling pointer.
    ~Bridge() { shell->dispatcher = nullptr; }

    // Blocks until the answer is there. Tests that need two calls under way at once use
    // dispatcher.call directly for the first.
    Json call(int id, std::string_view method, Json args = Json::array()) {
        dispatcher.call(id, method, args);
        return page.answerTo(id);
    }

    // Declared first so that it is destroyed last: the dispatcher's callback writes into it for as
    // long as the dispatcher exists.
    Page page;
    std::shared_ptr<BridgeShell> shell;
    AppService service;
    BridgeDispatcher dispatcher;
};

// The openExternal engine keeps a reference to opened, so the caller must declare that vector
// before the Bridge that receives these engines.
AppEngines fakeEngines(std::vector<std::string>& opened) {
    AppEngines engines;
    engines.candidateGameDir = [](const GameManifest&, std::string_view) { return std::string(); };
    engines.detectGame = [](const GameManifest&, const GameManifest*) {
        return std::string("C:\\Games\\MW19");
    };
    engines.checkStatus = [](const GameManifest&, std::string_view root) {
        StatusReport report;
        report.status = "NotInstalled";
        report.exeSupported = true;
        // Echoes the folder it was asked about, so the CheckStatus case can tell that a path with
        // a space and a non-ASCII letter came through unchanged.
        report.detectedPath = std::string(root);
        return report;
    };
    engines.install = [](const GameManifest&, const std::string&, bool, bool,
                         const ProgressCallback& progress) {
        for (int step = 0; step <= 8; ++step)
            progress(step, 8, "adım");
        return Status{};
    };
    engines.uninstall = [](const GameManifest&, const std::string&, const ProgressCallback&) {
        // This text must not reach the page: the Uninstall case expects the service's own general
        // sentence in its place.
        return Status{fail(Error("silinemedi"))};
    };
    engines.launch = [](const GameManifest&, const std::string&) { return Status{}; };
    engines.checkPatchUpdate = [](std::stop_token, const GameManifest&) {
        return Result<std::optional<PatchUpdate>>(PatchUpdate{"v1.1.0", true});
    };
    engines.openExternal = [&opened](std::string_view address) {
        // Records the address instead of opening it, in call order, for the comparison at the end
        // of the first test.
        opened.emplace_back(address);
        return Status{};
    };
    engines.website = "https://dorvex.example";
    return engines;
}

// One Bridge serves the whole table, so the effects of the cases add up and are compared after the
// loop.
TEST(BridgeDispatcherTest, EveryMethodAnswersAsThePageExpects) {
    std::vector<std::string> opened;
    Bridge bridge(fakeEngines(opened));
    const struct {
        const char* method;
        Json args;
        Json answer;  // {result} or {error}
    } cases[] = {
        {"DetectGame", Json::array(), {{"result", "C:\\Games\\MW19"}}},
        {"BrowseFolder", Json::array(), {{"result", "C:\\Oyunlar\\MW19"}}},
        {"CheckStatus",
         {"C:\\Oyun Ğ"},
         {{"result",
           {{"status", "NotInstalled"},
            {"detail", ""},
            {"exeSupported", true},
            {"exeWarning", false},
            {"exeStatus", ""},
            {"exeNote", ""},
            {"detectedPath", "C:\\Oyun Ğ"}}}}},
        {"Install", {"C:\\Games\\MW19"}, {{"result", Json::array()}}},
        {"InstallWithOptions", {"C:\\Games\\MW19", true, false, true}, {{"result", Json::array()}}},
        {"Uninstall",
         {"C:\\Games\\MW19"},
         {{"error", "Yama kaldırılamadı. Oyun konumunu kontrol edip yeniden deneyin."}}},
        {"LaunchGame", {"C:\\Games\\MW19"}, {{"result", nullptr}}},
        {"CheckPatchUpdate",
         Json::array(),
         {{"result", {{"latestVersion", "v1.1.0"}, {"hasUpdate", true}}}}},
        {"OpenURL", {"HTTPS://dorvex.example/yama"}, {{"result", nullptr}}},
        {"OpenURL", {"ftp://dorvex.example"}, {{"error", "geçersiz web adresi"}}},
        {"OpenWebsite", Json::array(), {{"result", nullptr}}},
        {"MinimizeApp", Json::array(), {{"result", nullptr}}},
        {"CloseApp", Json::array(), {{"result", nullptr}}},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The id is raised here and reused for the call below. Merging the case's result or error
        // into it gives the whole expected message, so an answer with an extra key fails as well.
        Json expected = {{"id", ++id}};
        expected.update(c.answer);
        Json answer = bridge.call(id, c.method, c.args);
        EXPECT_EQ(answer, expected) << answer.dump();
    }
    EXPECT_EQ(bridge.shell->chooserTitle, "Call of Duty: Modern Warfare ana klasörünü seçin");
    // Three OpenURL and OpenWebsite cases succeed or fail before this, yet only two addresses are
    // recorded: the ftp one was refused before the engine. The scheme sent as HTTPS arrives in
    // lower case.
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://dorvex.example/yama", "https://dorvex.example"}));
    EXPECT_EQ(bridge.shell->minimized, 1);
    EXPECT_EQ(bridge.shell->closed, 1);
}

TEST(BridgeDispatcherTest, WrongCallsGetAClearErrorAndTouchNothing) {
    std::vector<std::string> opened;
    AppEngines engines = fakeEngines(opened);
    int installs = 0;
    // Counts instead of reporting progress; the count must still be zero once every malformed call
    // has been answered.
    engines.install = [&](const GameManifest&, const std::string&, bool, bool,
                          const ProgressCallback&) {
        ++installs;
        return Status{};
    };
    Bridge bridge(std::move(engines));
    // Braced args become a JSON array, while the bare "C:\\a" is a JSON string and so is refused
    // as not being a list. Positions in the error texts count from one: "false" at index 2 is
    // reported as argument 3. Method names must match in letter case, hence the refusal of
    // "detectgame".
    const struct {
        const char* method;
        Json args;
        const char* error;
    } cases[] = {
        {"Install", Json::array(), "Install: 1 bağımsız değişken beklenir, 0 verildi"},
        {"Install", {"C:\\a", "C:\\b"}, "Install: 1 bağımsız değişken beklenir, 2 verildi"},
        {"Install", {42}, "Install: 1. bağımsız değişken metin olmalı, number verildi"},
        {"Install", {nullptr}, "Install: 1. bağımsız değişken metin olmalı, null verildi"},
        {"Install", "C:\\a", "Install: bağımsız değişkenler liste olmalı, string verildi"},
        {"InstallWithOptions",
         {"C:\\a", true, "false", true},
         "InstallWithOptions: 3. bağımsız değişken true/false olmalı, string verildi"},
        {"DetectGame", {"C:\\a"}, "DetectGame: 0 bağımsız değişken beklenir, 1 verildi"},
        {"RemoveEverything", Json::array(), "bilinmeyen yöntem: \"RemoveEverything\""},
        {"detectgame", Json::array(), "bilinmeyen yöntem: \"detectgame\""},
        {"", Json::array(), "bilinmeyen yöntem: \"\""},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
        Json answer = bridge.call(++id, c.method, c.args);
        EXPECT_EQ(answer, (Json{{"id", id}, {"error", c.error}})) << answer.dump();
    }

    // Whole messages that are not calls.
    const struct {
        // Raw text for receive(), which has to parse it and find the id, method and args itself,
        // unlike call(), which is handed them separately.
        const char* message;
        Json answer;
    } messages[] = {
        {R"({"id": "x1", "args": []})",
         {{"id", "x1"}, {"error", "geçersiz çağrı: yöntem adı yok"}}},
        {R"({"id": "x2", "method": 7})",
         {{"id", "x2"}, {"error", "geçersiz çağrı: yöntem adı yok"}}},
        {R"([1, 2])", {{"id", nullptr}, {"error", "geçersiz çağrı: yöntem adı yok"}}},
        {R"({"id": "x3", "method": "CheckStatus", "args": {"root": "C:\\a"}})",
         {{"id", "x3"},
          {"error", "CheckStatus: bağımsız değişkenler liste olmalı, object verildi"}}},
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.message);
        bridge.dispatcher.receive(m.message);
        // The wait uses the expected id. The array [1, 2] has none to give back, so its answer is
        // looked up under null.
        EXPECT_EQ(bridge.page.answerTo(m.answer["id"]), m.answer);
    }
    // The text breaks off after an id, but as it does not parse, the answer comes under null and
    // not under 1. Only the start of the error is compared, because the rest is the parser's
    // wording.
    bridge.dispatcher.receive("{\"id\": 1,");
    Json broken = bridge.page.answerTo(nullptr);
    EXPECT_TRUE(broken.value("error", "").starts_with("geçersiz çağrı: json: ")) << broken.dump();
    EXPECT_EQ(installs, 0);
}

TEST(BridgeDispatcherTest, AThrowingEngineBecomesAnErrorAnswer) {
    std::vector<std::string> opened;
    AppEngines engines = fakeEngines(opened);
    // The return type is spelled out because a body that only throws would otherwise be deduced to
    // return void.
    engines.detectGame = [](const GameManifest&, const GameManifest*) -> std::string {
        throw std::runtime_error("kayıt defteri patladı");
    };
    Bridge bridge(std::move(engines));
    // The answer joins the method's name, a fixed phrase for an internal error and the exception's
    // own text.
    EXPECT_EQ(bridge.call(1, "DetectGame"),
              (Json{{"id", 1}, {"error", "DetectGame: iç hata: kayıt defteri patladı"}}));
    // The worker lives on.
    EXPECT_EQ(bridge.call(2, "OpenWebsite"), (Json{{"id", 2}, {"result", nullptr}}));
}

// An install's progress events reach the page before its answer, while a status check started
// during the install answers before the install does.
TEST(BridgeDispatcherTest, CallsOverlapAndEventsPrecedeTheirCallsAnswer) {
    std::vector<std::string> opened;
    AppEngines engines = fakeEngines(opened);
    std::mutex mutex;
    std::condition_variable statusAnswered;
    bool answered = false;
    bool sawAnswer = false;
    // Sends step 0, then holds the install open until the test has seen the status answer. If
    // calls ran strictly one after another, this wait would run out after 10 s and leave sawAnswer
    // false.
    engines.install = [&](const GameManifest&, const std::string&, bool, bool,
                          const ProgressCallback& progress) {
        progress(0, 8, "Hazırlanıyor");
        {
            std::unique_lock<std::mutex> hold(mutex);
            sawAnswer = statusAnswered.wait_for(hold, 10s, [&] { return answered; });
        }
        for (int step = 1; step <= 8; ++step)
            progress(step, 8, "Dosya " + std::to_string(step));
        return Status{};
    };
    Bridge bridge(std::move(engines));
    // Sent without waiting, since Bridge::call would block on an answer that cannot come before
    // the status check is done. The text id shows that ids need not be numbers.
    bridge.dispatcher.call("kur", "Install", {"C:\\Games\\MW19"});
    EXPECT_EQ(bridge.call(2, "CheckStatus", {"C:\\Games\\MW19"})["result"]["status"],
              "NotInstalled");
    {
        // The flag is set under the mutex so that the change cannot fall between the install's
        // test of it and its going to sleep, which would lose the notification.
        const std::lock_guard<std::mutex> hold(mutex);
        answered = true;
    }
    statusAnswered.notify_all();
    // Once this answer is in, the install engine has returned, so sawAnswer and the list of
    // messages are settled for the checks below.
    EXPECT_EQ(bridge.page.answerTo("kur"), (Json{{"id", "kur"}, {"result", Json::array()}}));
    EXPECT_TRUE(sawAnswer) << "the status check waited for the install";

    std::vector<int> order;  // progress steps, then -1 for the install's answer
    // messages() still holds the install's answer although answerTo has already taken it from the
    // other list, so its place among the events can be seen.
    for (const Json& message : bridge.page.messages()) {
        if (message.value("event", "") == "patch:progress") {
            EXPECT_EQ(message["data"]["total"], 8);
            order.push_back(message["data"]["completed"].get<int>());
        } else if (message.contains("id") && message["id"] == "kur") {
            order.push_back(-1);
        }
    }
    // Nine events, steps 0 to 8, and then the answer: a late, missing or repeated event changes
    // the list.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1}));
}

// A page that stops waiting for the update check, or goes away, stops it at once.
TEST(BridgeDispatcherTest, AnAbandonedUpdateCheckStops) {
    std::vector<std::string> opened;
    AppEngines engines = fakeEngines(opened);
    std::atomic<int> started = 0;
    engines.checkPatchUpdate = [&](std::stop_token stop,
                                   const GameManifest&) -> Result<std::optional<PatchUpdate>> {
        ++started;
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock<std::mutex> hold(mutex);
        // The condition never holds, so the wait ends only on a stop request or after 20 s. That
        // is twice the 10 s limits below, so a check that merely ran out of time cannot pass for
        // one that was stopped.
        never.wait_for(hold, stop, 20s, [] { return false; });
        if (stop.stop_requested())
            return fail(Error("güncelleme sorgusu iptal edildi"));
        return std::nullopt;
    };
    // Polls for up to 1000 times 10 ms, about 10 s. The ASSERT leaves only this lambda, not the
    // test that calls it.
    const auto waitStarted = [&](int count) {
        for (int i = 0; i < 1000 && started < count; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(started, count);
    };
    // Held in an optional so that the test can destroy the Bridge at a chosen moment and time it.
    std::optional<Bridge> open;
    open.emplace(std::move(engines));
    Bridge& bridge = *open;
    {
        const auto begin = std::chrono::steady_clock::now();
        bridge.dispatcher.call(1, "CheckPatchUpdate", Json::array());
        bridge.dispatcher.call(2, "CheckPatchUpdate", Json::array());
        // Both checks must be inside the engine before either is abandoned, so that the stop meets
        // running work. As each holds on for up to 20 s, this also shows that the two run side by
        // side.
        waitStarted(2);
        // An abandoned call is still answered, with the error the engine returns on seeing the
        // stop.
        bridge.dispatcher.abandon(1);
        EXPECT_EQ(bridge.page.answerTo(1),
                  (Json{{"id", 1}, {"error", "güncelleme sorgusu iptal edildi"}}));
        bridge.dispatcher.abandonAll();
        EXPECT_EQ(bridge.page.answerTo(2)["error"], "güncelleme sorgusu iptal edildi");
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    }
    // Closing the page with a check still running.
    bridge.dispatcher.call(3, "CheckPatchUpdate", Json::array());
    waitStarted(3);
    const auto closing = std::chrono::steady_clock::now();
    // Destroying the Bridge has to stop check 3 by itself, as nothing abandons it here; left
    // alone, the check would go on for 20 s.
    open.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 10s);
}

}  // namespace
}  // namespace dx
