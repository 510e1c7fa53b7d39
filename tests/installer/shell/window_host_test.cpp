// The installer's window as far as it exists without the web-view runtime.
#include "installer/shell/window_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <span>
#include <sstream>

#include "common/utf.h"
#include "installer/service/shell_relay.h"
#include "tests/support/tree_file.h"

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace dx {
namespace {

constexpr const char* kProfile =
    R"({"id": "steam-2000950", "title": "Call of Duty: Modern Warfare", "version": "v1.0.10"})";

TEST(WindowHostTest, CentredInTheWorkArea) {
    EXPECT_EQ(centredWindowRect(RECT{0, 0, 1920, 1040}, 1200, 700), (RECT{360, 170, 1560, 870}));
    EXPECT_EQ(centredWindowRect(RECT{1920, 0, 3840, 1080}, 1200, 700),
              (RECT{2280, 190, 3480, 890}));
    // A screen smaller than the window: centred all the same, overlapping on both sides.
    EXPECT_EQ(centredWindowRect(RECT{0, 0, 1024, 600}, 1200, 700), (RECT{-88, -50, 1112, 650}));
}

// 1200 × 700 device-independent pixels at the monitor's DPI, each side clamped to the work area,
// centred in it.
TEST(WindowHostTest, ScaledByTheMonitorsDpiClampedAndCentred) {
    const struct {
        RECT workArea;
        UINT dpi;
        RECT expected;
    } cases[] = {
        {{0, 0, 1920, 1040}, 96, {360, 170, 1560, 870}},
        {{0, 0, 1920, 1040}, 120, {210, 82, 1710, 957}},
        {{0, 0, 1920, 1040}, 144, {60, 0, 1860, 1040}},  // 1800 × 1050: the height is clamped
        {{1920, 0, 3840, 1080}, 144, {1980, 15, 3780, 1065}},
        {{0, 0, 1024, 600}, 96, {0, 0, 1024, 600}},  // a small screen: the page's narrow layout
        {{-1280, 200, 0, 1224}, 192, {-1280, 200, 0, 1224}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(installerWindowRect(c.workArea, c.dpi), c.expected);
    }
}

// A frameless, fixed-size popup with the product's title and background, and a runtime that
// does not start ends the window's run with webViewFailed instead of an empty window.
TEST(WindowHostTest, FramelessPopupAndAFailedRuntime) {
    auto bundle = std::make_shared<MemoryBundle>(
        std::map<std::string, std::string, std::less<>>{{"games/mw19/game.json", kProfile}});
    AppService service(bundle, nullptr, AppEngines{});
    auto created = WindowHost::create(service, bundle, "Call of Duty: Modern Warfare");
    ASSERT_TRUE(created) << created.error().text();
    WindowHost& host = **created;
    const HWND window = host.window();

    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    EXPECT_EQ(fromWide(title), "Dorvex - Call of Duty: Modern Warfare");
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX));
    RECT place{};
    GetWindowRect(window, &place);
    EXPECT_EQ(place.right - place.left, 1200);
    EXPECT_EQ(place.bottom - place.top, 700);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_EQ(place, centredWindowRect(workArea, 1200, 700));
    LOGBRUSH brush{};
    GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)), sizeof brush,
               &brush);
    EXPECT_EQ(brush.lbColor, RGB(0x0D, 0x0F, 0x14));
    EXPECT_FALSE(IsWindowVisible(window)) << "shown before the page is there";
    EXPECT_TRUE(host.hasApplication());

    // A client library that is no library.
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    Result<WindowHost::Ending> end =
        host.run(WebViewRuntime{"", std::string(self) + ".missing.dll"});
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(end->end, WindowHost::End::webViewFailed);
    // The runtime's code stays with the failure, for the standard error line.
    ASSERT_TRUE(end->failure);
    EXPECT_TRUE(std::regex_search(
        end->failure->text(),
        std::regex(
            R"(^web görünümü başlatılamadı: LoadLibrary .*\.missing\.dll \(HRESULT 0x8007[0-9A-F]{4}\)$)")))
        << end->failure->text();
}

// The runtime's profile goes to an absolute folder only: a relative one would land wherever the
// program was started.
TEST(WindowHostTest, UserDataFolderOnlyUnderAnAbsoluteFolder) {
    const Result<std::string> folder = webViewDataFolder("C:\\Users\\Oyuncu\\AppData\\Local");
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_EQ(*folder, "C:\\Users\\Oyuncu\\AppData\\Local\\Dorvex\\WebView");
    for (const char* relative : {"", "AppData\\Local", "\\Users\\Oyuncu", "C:Local"}) {
        SCOPED_TRACE(relative);
        const Result<std::string> refused = webViewDataFolder(relative);
        ASSERT_FALSE(refused) << *refused;
        EXPECT_NE(refused.error().text().find("tam bir yol değil"), std::string::npos);
    }
    const Result<std::string> known = localAppDataFolder();
    ASSERT_TRUE(known) << known.error().text();
    EXPECT_TRUE(webViewDataFolder(*known)) << *known;
}

// Lines of `record` in order; `expected` must appear among them in this order.
void expectInOrder(const std::string& record, const std::vector<std::string>& expected) {
    std::vector<std::string> lines;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    size_t at = 0;
    for (const std::string& line : expected) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << line << "\nrecord:\n"
                                    << record;
        ++at;
    }
}

// The stand-in runtime library and its test side.
struct Standin {
    Standin() {
        module = LoadLibraryW(toWide(library).c_str());
        EXPECT_NE(module, nullptr) << GetLastError();
        script = reinterpret_cast<void (*)(const char* const*, int)>(
            GetProcAddress(module, "dxStandinWebViewScript"));
        mode =
            reinterpret_cast<void (*)(const char*)>(GetProcAddress(module, "dxStandinWebViewMode"));
        record =
            reinterpret_cast<const char* (*)()>(GetProcAddress(module, "dxStandinWebViewRecord"));
        EXPECT_TRUE(script && mode && record);
    }
    // Runs a window host of a service with `engines` over `bundle` against the stand-in in
    // `chosenMode`, the page sending `page`: the run's end; `window` receives the host's window.
    Result<WindowHost::Ending> play(const std::shared_ptr<const Bundle>& bundle, AppEngines engines,
                                    const char* chosenMode, std::span<const char* const> page,
                                    HWND* window = nullptr) {
        auto relay = std::make_shared<ShellRelay>();
        AppService service(bundle, relay, std::move(engines));
        auto created = WindowHost::create(service, bundle, "Call of Duty: Modern Warfare");
        if (!created)
            return fail(created.error());
        relay->attach(created->get());
        if (window != nullptr)
            *window = (*created)->window();
        // A page given up after 300 ms of hanging, where the stand-in hangs in 100 ms steps.
        (*created)->setUnresponsiveLimit(300);
        mode(chosenMode);
        script(page.data(), static_cast<int>(page.size()));
        Result<WindowHost::Ending> end = (*created)->run(WebViewRuntime{"", library});
        relay->attach(nullptr);
        return end;
    }

    const std::string library = test::treeFileText(DX_STANDIN_WEBVIEW_DLL);
    HMODULE module = nullptr;
    void (*script)(const char* const*, int) = nullptr;
    void (*mode)(const char*) = nullptr;
    const char* (*record)() = nullptr;
};

// The host against the stand-in runtime: the page's files from the carried files and nothing
// from elsewhere, the window hidden until the page has loaded, the keys in the page after the
// load and whenever the window is activated or focused, calls from the page's own origin only,
// events before their call's answer, minimising and closing on the window's thread.
TEST(WindowHostTest, ServesThePageAndCarriesItsMessages) {
    auto bundle = std::make_shared<MemoryBundle>(
        std::map<std::string, std::string, std::less<>>{{"games/mw19/game.json", kProfile},
                                                        {"frontend/index.html", "<p>Türkçe</p>"},
                                                        {"frontend/app.js", "export {};"}});
    AppEngines engines;
    engines.detectGame = [](const GameManifest&, const GameManifest*) {
        return std::string("C:\\Oyunlar\\MW19");
    };
    engines.install = [](const GameManifest&, const std::string&, bool, bool,
                         const ProgressCallback& progress) {
        for (int step = 0; step <= 2; ++step)
            progress(step, 2, "Adım");
        return Status{};
    };
    Standin standin;
    ASSERT_TRUE(standin.record);
    const char* const page[] = {
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"DetectGame","args":[]})",
        R"(https://evil.example/ {"id":9,"method":"CloseApp","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":2,"method":"Install","args":["C:\\Oyunlar\\MW19"]})",
        R"(https://dorvex-installer.invalid/ {"id":3,"method":"MinimizeApp","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":4,"method":"CloseApp","args":[]})",
    };
    HWND window = nullptr;
    Result<WindowHost::Ending> end =
        standin.play(bundle, std::move(engines), "load", page, &window);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(end->end, WindowHost::End::closed);
    const Result<std::string> localAppData = localAppDataFolder();
    ASSERT_TRUE(localAppData) << localAppData.error().text();
    const std::string recorded = standin.record();
    const std::string noStore = "headers=Cache-Control: no-store";
    expectInOrder(
        recorded,
        {"environment type=0 data=" + *localAppData + "\\Dorvex\\WebView",
         "setting devTools=0",
         "setting contextMenus=0",
         "setting hostObjects=0",
         "setting acceleratorKeys=0",
         "background 255 13 15 20",
         "filter * 0",
         "bounds 0 0 1200 700",
         "visible 1",
         "navigate https://dorvex-installer.invalid/",  // hidden: no "(window shown)"
         "resource https://dorvex-installer.invalid/ -> 200 body=<p>Türkçe</p> " + noStore +
             " | Content-Type: text/html; charset=utf-8",
         "resource https://dorvex-installer.invalid/app.js?v=1 -> 200 body=export {}; " + noStore +
             " | Content-Type: text/javascript; charset=utf-8",
         "resource https://dorvex-installer.invalid/missing.css -> 404 " + noStore,
         "resource https://tracker.example/x.js -> 403 " + noStore,
         "completed success=1",
         "focus 0",
         "activate",
         "focus 0",
         "set focus",
         "focus 0",
         R"(post {"id":1,"result":"C:\\Oyunlar\\MW19"})",
         R"(post {"event":"patch:progress","data":{"completed":0,"total":2,"message":"Adım"}})",
         R"(post {"event":"patch:progress","data":{"completed":1,"total":2,"message":"Adım"}})",
         R"(post {"event":"patch:progress","data":{"completed":2,"total":2,"message":"Adım"}})",
         R"(post {"id":2,"result":[]})",
         R"(post {"id":3,"result":null} (minimised))",
         "close"});
    EXPECT_TRUE(
        std::regex_search(recorded, std::regex("\nwindow shown -?\\d+ -?\\d+ -?\\d+ -?\\d+\n")))
        << recorded;
    // The foreign page's CloseApp was never called, and the window is gone.
    EXPECT_EQ(recorded.find(R"("id":9)"), std::string::npos);
    EXPECT_FALSE(IsWindow(window));
}

// A change of DPI moves and sizes the window to the system's suggestion, the web view's bounds
// follow, and the window's icons are drawn anew for the new DPI (32 and 16 pixels at 96 DPI, 40
// and 20 at 120).
TEST(WindowHostTest, FollowsTheSuggestedRectangleOnADpiChange) {
    auto bundle = std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
        {"games/mw19/game.json", kProfile}, {"frontend/index.html", "<p>Türkçe</p>"}});
    Standin standin;
    ASSERT_TRUE(standin.record);
    const char* const closeAtOnce[] = {
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"CloseApp","args":[]})"};
    Result<WindowHost::Ending> end = standin.play(bundle, AppEngines{}, "dpi-change", closeAtOnce);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(end->end, WindowHost::End::closed);
    expectInOrder(standin.record(),
                  {"bounds 0 0 1200 700", "icons 32 16", "dpi changed", "bounds 0 0 1500 875",
                   "window now 200 100 1700 975", "icons 40 20", "close"});
}

// A page that does not come never leaves an empty frameless window: the run ends with the
// web-view failure (so the program offers the browser), its cause kept, also when the runtime
// never completes its own start; a render process that ends is answered with one reload, after
// which the page carries on; a page that stays unresponsive with nothing running is reloaded once
// after a while, then given up.
TEST(WindowHostTest, APageThatDoesNotComeEndsTheRunAndARenderFailureReloadsOnce) {
    auto bundle = std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
        {"games/mw19/game.json", kProfile}, {"frontend/index.html", "<p>Türkçe</p>"}});
    Standin standin;
    ASSERT_TRUE(standin.record);
    const char* const closeAtOnce[] = {
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"CloseApp","args":[]})"};
    const struct {
        const char* mode;
        const char* failure;  // empty: the run ends as the page closes it
        const char* notRecorded;
        size_t reloads;
    } cases[] = {
        {"fail-navigation", "sayfa yüklenemedi (web hata durumu 12)", "window shown", 0},
        {"no-completion", "sayfa 300 ms içinde yüklenmedi", "window shown", 0},
        // The completion fails before the entry returns, before the message loop has started.
        {"fail-at-once", "web görünümü başlatılamadı: environment (HRESULT 0x80070005)", "navigate",
         0},
        {"no-environment", "web görünümü 300 ms içinde başlatılamadı", "bounds", 0},
        {"no-controller", "web görünümü 300 ms içinde başlatılamadı", "bounds", 0},
        {"browser-exits", "web görünümünün işlemi sona erdi (tür 0)", "reload", 0},
        {"render-exits", "", "window hidden", 1},
        {"unresponsive", "sayfa 300 ms boyunca yanıt vermedi", "activate", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto relay = std::make_shared<ShellRelay>();
        AppService service(bundle, relay, AppEngines{});
        auto created = WindowHost::create(service, bundle, "Call of Duty: Modern Warfare");
        ASSERT_TRUE(created) << created.error().text();
        relay->attach(created->get());
        (*created)->setPageLoadLimit(300);
        (*created)->setUnresponsiveLimit(300);
        standin.mode(c.mode);
        standin.script(closeAtOnce, 1);
        Result<WindowHost::Ending> end = (*created)->run(WebViewRuntime{"", standin.library});
        relay->attach(nullptr);
        ASSERT_TRUE(end) << end.error().text();
        const std::string recorded = standin.record();
        EXPECT_FALSE(IsWindow((*created)->window()));
        // The loop took its quit message: none is left to close the browser question.
        MSG left;
        EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(recorded.find(c.notRecorded), std::string::npos) << recorded;
        size_t reloads = 0;
        for (size_t at = 0; (at = recorded.find("\nreload\n", at)) != std::string::npos; ++at)
            ++reloads;
        EXPECT_EQ(reloads, c.reloads) << recorded;
        if (*c.failure == '\0') {
            EXPECT_EQ(end->end, WindowHost::End::closed);
            EXPECT_FALSE(end->failure);
            expectInOrder(recorded, {"completed success=1", "process failed 1", "reload",
                                     "completed success=1", "focus 0", "close"});
            continue;
        }
        EXPECT_EQ(end->end, WindowHost::End::webViewFailed);
        ASSERT_TRUE(end->failure);
        EXPECT_EQ(end->failure->text(), c.failure);
    }
}

// The page dies, or hangs and keeps being reported unresponsive, while an install runs in the
// service: the host reloads it once and never gives up on it during the install, and the install
// is not abandoned but runs to its end. The old page's answers are dropped (the reloaded page
// numbers its calls afresh: id 2 is its status check), so is the call the hanging page still
// sends after the reload began (id 3, which is the new page's CloseApp), and the reloaded page's
// calls wait for the install, so its status check reads the folder the install left.
TEST(WindowHostTest, AnInstallOutlivesItsPageAndTheReloadedPageSeesItsResult) {
    using namespace std::chrono_literals;
    auto bundle = std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
        {"games/mw19/game.json", kProfile}, {"frontend/index.html", "<p>Türkçe</p>"}});
    const char* const pages[] = {
        // The page before its render process exits or hangs.
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"DetectGame","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":2,"method":"Install","args":["C:\\Oyunlar\\MW19"]})",
        // The reloaded page.
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"DetectGame","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":2,"method":"CheckStatus","args":["C:\\Oyunlar\\MW19"]})",
        R"(https://dorvex-installer.invalid/ {"id":3,"method":"CloseApp","args":[]})",
    };
    const struct {
        const char* mode;
        const char* failed;  // the stand-in's line for the runtime's report
    } cases[] = {
        {"render-exits-in-call", "process failed 1"},
        // Reported 15 times 100 ms apart from the first event on; the install outlasts them.
        {"unresponsive-in-install", "process failed 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::mutex mutex;
        std::condition_variable checked;
        bool statusChecked = false;
        bool installed = false;
        AppEngines engines;
        engines.detectGame = [](const GameManifest&, const GameManifest*) {
            return std::string("C:\\Oyunlar\\MW19");
        };
        engines.install = [&](const GameManifest&, const std::string&, bool, bool,
                              const ProgressCallback& progress) {
            progress(0, 2, "Hazırlanıyor");  // the page's render process fails as this reaches it
            {
                // Time for a host that passes the reloaded page's calls on at once to run its
                // status check in the middle of the install.
                std::unique_lock<std::mutex> hold(mutex);
                checked.wait_for(hold, 3s, [&] { return statusChecked; });
            }
            progress(2, 2, "Bitti");
            const std::lock_guard<std::mutex> hold(mutex);
            installed = true;
            return Status{};
        };
        engines.checkStatus = [&](const GameManifest&, std::string_view root) {
            StatusReport report;
            report.detectedPath = std::string(root);
            {
                const std::lock_guard<std::mutex> hold(mutex);
                report.status = installed ? "Installed" : "NotInstalled";
                statusChecked = true;
            }
            checked.notify_all();
            return report;
        };
        Standin standin;
        ASSERT_TRUE(standin.record);
        Result<WindowHost::Ending> end = standin.play(bundle, std::move(engines), c.mode, pages);
        ASSERT_TRUE(end) << end.error().text();
        const std::string recorded = standin.record();
        EXPECT_EQ(end->end, WindowHost::End::closed) << recorded;
        EXPECT_FALSE(end->failure) << end->failure->text();

        expectInOrder(
            recorded,
            {"completed success=1", R"(post {"id":1,"result":"C:\\Oyunlar\\MW19"})",
             R"(post {"event":"patch:progress","data":{"completed":0,"total":2,"message":"Hazırlanıyor"}})",
             c.failed, "reload", "completed success=1",
             R"(post {"id":1,"result":"C:\\Oyunlar\\MW19"})", "close"});
        std::smatch status;
        ASSERT_TRUE(
            std::regex_search(recorded, status, std::regex(R"(post \{"id":2,"result":(.*)\}\n)")))
            << recorded;
        EXPECT_NE(status[1].str().find(R"("status":"Installed")"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find(R"(post {"id":2,"result":[]})"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find(R"(post {"id":3,"result":"C:\\Oyunlar\\MW19"})"), std::string::npos)
            << recorded;
        EXPECT_EQ(recorded.find("reload", recorded.find("reload") + 1), std::string::npos)
            << "reloaded more than once";
        const std::lock_guard<std::mutex> hold(mutex);
        EXPECT_TRUE(installed);
    }
}

}  // namespace
}  // namespace dx
