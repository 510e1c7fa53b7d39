// The installer's window as far as it exists without the web-view runtime.
#include "installer/shell/window_host.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/utf.h"
#include "installer/platform/environment.h"
#include "installer/service/shell_relay.h"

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
    Result<WindowHost::End> end = host.run(WebViewRuntime{"", std::string(self) + ".missing.dll"});
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, WindowHost::End::webViewFailed);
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

// The host against the stand-in runtime: the page's files from the carried files and nothing
// from elsewhere, calls from the page's own origin only, events before their call's answer,
// minimising and closing on the window's thread.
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
    auto relay = std::make_shared<ShellRelay>();
    AppService service(bundle, relay, std::move(engines));
    auto created = WindowHost::create(service, bundle, "Call of Duty: Modern Warfare");
    ASSERT_TRUE(created) << created.error().text();
    relay->attach(created->get());

    const std::string library = std::string("Z:") + DX_STANDIN_WEBVIEW_DLL;
    HMODULE standin = LoadLibraryW(toWide(library).c_str());
    ASSERT_NE(standin, nullptr) << GetLastError();
    const auto script = reinterpret_cast<void (*)(const char* const*, int)>(
        GetProcAddress(standin, "dxStandinWebViewScript"));
    const auto record =
        reinterpret_cast<const char* (*)()>(GetProcAddress(standin, "dxStandinWebViewRecord"));
    ASSERT_TRUE(script && record);
    const char* const page[] = {
        R"(https://dorvex-installer.invalid/ {"id":1,"method":"DetectGame","args":[]})",
        R"(https://evil.example/ {"id":9,"method":"CloseApp","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":2,"method":"Install","args":["C:\\Oyunlar\\MW19"]})",
        R"(https://dorvex-installer.invalid/ {"id":3,"method":"MinimizeApp","args":[]})",
        R"(https://dorvex-installer.invalid/ {"id":4,"method":"CloseApp","args":[]})",
    };
    script(page, 5);

    Result<WindowHost::End> end = (*created)->run(WebViewRuntime{"", library});
    relay->attach(nullptr);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_EQ(*end, WindowHost::End::closed);
    const std::string recorded = record();
    const std::string noStore = "headers=Cache-Control: no-store";
    expectInOrder(
        recorded,
        {"environment type=0 data=" + environmentVariable("LOCALAPPDATA") + "\\Dorvex\\WebView",
         "setting devTools=0",
         "setting contextMenus=0",
         "setting hostObjects=0",
         "background 255 13 15 20",
         "filter * 0",
         "bounds 0 0 1200 700",
         "visible 1",
         "navigate https://dorvex-installer.invalid/",
         "resource https://dorvex-installer.invalid/ -> 200 body=<p>Türkçe</p> " + noStore +
             " | Content-Type: text/html; charset=utf-8",
         "resource https://dorvex-installer.invalid/app.js?v=1 -> 200 body=export {}; " + noStore +
             " | Content-Type: text/javascript; charset=utf-8",
         "resource https://dorvex-installer.invalid/missing.css -> 404 " + noStore,
         "resource https://tracker.example/x.js -> 403 " + noStore,
         R"(post {"id":1,"result":"C:\\Oyunlar\\MW19"})",
         R"(post {"event":"patch:progress","data":{"completed":0,"total":2,"message":"Adım"}})",
         R"(post {"event":"patch:progress","data":{"completed":1,"total":2,"message":"Adım"}})",
         R"(post {"event":"patch:progress","data":{"completed":2,"total":2,"message":"Adım"}})",
         R"(post {"id":2,"result":[]})",
         R"(post {"id":3,"result":null} (minimised))",
         "close"});
    // The foreign page's CloseApp was never called, and the window is gone.
    EXPECT_EQ(recorded.find(R"("id":9)"), std::string::npos);
    EXPECT_FALSE(IsWindow((*created)->window()));
}

}  // namespace
}  // namespace dx
