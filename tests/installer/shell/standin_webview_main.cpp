// A stand-in of the web-view runtime's client library for the window host tests under Wine,
// where the real runtime does not run. It answers the same entry point with objects of the same
// interfaces, plays a scripted page (resource requests for the page and elsewhere, the end of
// the navigation, the window being activated and focused, web messages from the page's origin and
// from a foreign one, each sent once the previous call has answered) and records everything the
// host asks of it.
//
// A mode picks the runtime's misbehaviour: "load" (none), "fail-navigation" (the page does not
// load), "no-completion" (the navigation never ends), "fail-at-once" (the environment's completion
// reports an error before the entry returns), "render-exits" (the page's render process exits
// once, after the page has loaded), "render-exits-in-call" (the page's render process exits once,
// as the first event reaches the page: while the call that sent it still runs), "browser-exits"
// (the browser process exits after the load), "dpi-change" (after the load the window is told
// that its DPI became 120, with the rectangle 200, 100, 1700, 975 suggested), "no-environment" and
// "no-controller" (that completion never comes), "unresponsive" (after the load the page sends
// nothing, and its render process is reported unresponsive every 100 ms for ever),
// "unresponsive-in-install" (from the first event on, while the install that sent it runs, the
// page's render process is reported unresponsive 15 times, 100 ms apart; on the reload the old
// page, still alive, sends {"id":3,"method":"DetectGame","args":[]} before the new document
// exists).
//
// A script the host adds to run in every new document is taken to post the one message it passes
// to postMessage: that message is sent as the document is created, before the page's own.
//
// A program that loads the stand-in as its runtime reads mode and script from the environment
// (DX_STANDIN_WEBVIEW_MODE; DX_STANDIN_WEBVIEW_SCRIPT, lines apart) and writes its record to the
// file DX_STANDIN_WEBVIEW_RECORD when the window is destroyed.
//
// It implements the interfaces from the host's own declarations, so it shows the host's use of
// them, not their slot order, which only the real runtime checks.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf.h"
#include "installer/shell/webview_abi.h"

namespace {

using namespace dx::webview;

std::mutex recordMutex;
std::string record;               // one line per thing the host did
std::vector<std::string> script;  // "<source> <message>" lines still to send
size_t next = 0;
std::string mode = "load";
bool renderExited = false;
int hangsLeft = 0;            // unresponsive reports still to come; -1: for ever
std::string documentMessage;  // what the host's document script posts
HWND window = nullptr;
ResourceRequested* resourceHandler = nullptr;
WebMessageReceived* messageHandler = nullptr;
NavigationCompleted* navigationHandler = nullptr;
ProcessFailed* failureHandler = nullptr;

void note(const std::string& line) {
    const std::lock_guard<std::mutex> hold(recordMutex);
    record += line + "\n";
}

std::string variable(const char* name) {
    wchar_t value[4096] = {};
    const DWORD length = GetEnvironmentVariableW(dx::toWide(name).c_str(), value, 4096);
    return length > 0 && length < 4096 ? dx::fromWide(value) : std::string();
}

std::wstring copyOf(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring();
}

LPWSTR runtimeText(const std::string& text) {
    const std::wstring wide = dx::toWide(text);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    return out;
}

// Objects live for the whole test process; reference counts are not needed.
template <class Interface>
struct Object : Interface {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

#define STUB(n)                                    \
    HRESULT STDMETHODCALLTYPE slot##n() override { \
        return E_NOTIMPL;                          \
    }

struct FakeSettings : Object<Settings3> {
    // clang-format off
    STUB(3) STUB(5) STUB(7) STUB(9) STUB(11) STUB(13) STUB(15) STUB(17) STUB(19) STUB(21) STUB(22)
    STUB(23)
        // clang-format on
        HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override {
        return set("script", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override {
        return set("webMessages", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL on) override {
        return set("scriptDialogs", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override {
        return set("statusBar", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override {
        return set("devTools", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
        return set("contextMenus", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) override {
        return set("hostObjects", on);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return set("zoom", on); }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) override {
        return set("errorPage", on);
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL on) override {
        return set("acceleratorKeys", on);
    }
    HRESULT set(const char* name, BOOL on) {
        note(std::string("setting ") + name + "=" + (on ? "1" : "0"));
        return S_OK;
    }
} settings;

struct FakeRequest : Object<ResourceRequest> {
    // clang-format off
    STUB(4)
    // clang-format on
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        *out = runtimeText(uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
        *out = runtimeText("GET");
        return S_OK;
    }
    std::string uri;
};

struct FakeResponse : Object<ResourceResponse> {
    std::string line;
};

struct FakeResourceArgs : Object<ResourceRequestArgs> {
    // clang-format off
    STUB(4)
    // clang-format on
    HRESULT STDMETHODCALLTYPE get_Request(ResourceRequest** out) override {
        *out = &request;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ResourceResponse* response) override {
        answer = static_cast<FakeResponse*>(response)->line;
        return S_OK;
    }
    FakeRequest request;
    std::string answer = "no response";
};

struct FakeMessageArgs : Object<WebMessageArgs> {
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
        *out = runtimeText(source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
        *out = runtimeText(message);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        *out = nullptr;
        return E_INVALIDARG;  // the page posts objects
    }
    std::string source;
    std::string message;
};

struct FakeNavigationArgs : Object<NavigationCompletedArgs> {
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
        *out = success;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* out) override {
        *out = success ? 0 : 12;  // CANNOT_CONNECT
        return S_OK;
    }
    BOOL success = TRUE;
};

struct FakeFailureArgs : Object<ProcessFailedArgs> {
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* out) override {
        *out = kind;
        return S_OK;
    }
    int kind = 0;
};

// Keeps the host's handler of an event; `number` is the event's registration token.
template <class Handler>
HRESULT subscribe(Handler* handler, Handler*& kept, EventToken* token, int64_t number) {
    handler->AddRef();
    kept = handler;
    token->value = number;
    return S_OK;
}

void CALLBACK sendNext(HWND, UINT, UINT_PTR timer, DWORD);
void CALLBACK completeNavigation(HWND, UINT, UINT_PTR timer, DWORD);
void CALLBACK failRenderProcess(HWND, UINT, UINT_PTR timer, DWORD);
void CALLBACK reportUnresponsive(HWND, UINT, UINT_PTR timer, DWORD);
void CALLBACK sendOldPageCall(HWND, UINT, UINT_PTR timer, DWORD);

struct FakeWebView : Object<WebView> {
    // clang-format off
    STUB(4) STUB(6) STUB(7) STUB(8) STUB(9) STUB(10) STUB(11) STUB(12) STUB(13) STUB(14)
    STUB(16) STUB(17) STUB(18) STUB(19) STUB(20) STUB(21) STUB(22) STUB(23) STUB(24)
    STUB(26) STUB(28) STUB(29) STUB(30) STUB(33) STUB(35) STUB(36) STUB(37) STUB(38)
    STUB(39) STUB(40) STUB(41) STUB(42) STUB(43) STUB(44) STUB(45) STUB(46) STUB(47) STUB(48)
    STUB(49) STUB(50) STUB(51) STUB(52) STUB(53) STUB(54) STUB(56)
        // clang-format on
        HRESULT STDMETHODCALLTYPE get_Settings(Settings** out) override {
        *out = &settings;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE Reload() override {
        note("reload");
        SetTimer(nullptr, 0, 1,
                 mode == "unresponsive-in-install" ? sendOldPageCall : completeNavigation);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(NavigationCompleted* handler,
                                                      EventToken* token) override {
        return subscribe(handler, navigationHandler, token, 3);
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailed* handler,
                                                EventToken* token) override {
        return subscribe(handler, failureHandler, token, 4);
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                  IUnknown*) override {
        const std::string text = dx::fromWide(script);
        note("document script " + text);
        const size_t from = text.find("postMessage(");
        const size_t to = text.rfind(')');
        if (from != std::string::npos && to != std::string::npos && to > from + 12)
            documentMessage = text.substr(from + 12, to - from - 12);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        const std::string text = dx::fromWide(json);
        note("post " + text + (IsIconic(window) ? " (minimised)" : ""));
        if (text.find("\"id\"") != std::string::npos)
            SetTimer(nullptr, 0, 1, sendNext);  // an answer: the page sends its next message
        else if (mode == "render-exits-in-call" && !renderExited)
            SetTimer(nullptr, 0, 1, failRenderProcess);  // an event: the page dies
        else if (mode == "unresponsive-in-install" && !renderExited) {
            renderExited = true;  // an event: the page hangs
            hangsLeft = 15;
            SetTimer(nullptr, 0, 100, reportUnresponsive);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceived* handler,
                                                     EventToken* token) override {
        return subscribe(handler, messageHandler, token, 1);
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ResourceRequested* handler,
                                                       EventToken* token) override {
        return subscribe(handler, resourceHandler, token, 2);
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
        note("filter " + dx::fromWide(uri) + " " + std::to_string(context));
        return S_OK;
    }
} view;

struct FakeController : Object<Controller2> {
    // clang-format off
    STUB(3) STUB(5) STUB(7) STUB(8) STUB(9) STUB(10) STUB(11) STUB(13) STUB(14) STUB(15) STUB(16)
    STUB(17) STUB(18) STUB(19) STUB(20) STUB(21) STUB(22) STUB(26)
        // clang-format on
        HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        note(std::string("visible ") + (visible ? "1" : "0"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT b) override {
        note("bounds " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
             std::to_string(b.right) + " " + std::to_string(b.bottom));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(int reason) override {
        note("focus " + std::to_string(reason));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        note("close");
        if (const std::string file = variable("DX_STANDIN_WEBVIEW_RECORD"); !file.empty()) {
            if (FILE* out = _wfopen(dx::toWide(file).c_str(), L"wb")) {
                std::fwrite(record.data(), 1, record.size(), out);
                std::fclose(out);
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** out) override {
        *out = &view;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color c) override {
        note("background " + std::to_string(c.a) + " " + std::to_string(c.r) + " " +
             std::to_string(c.g) + " " + std::to_string(c.b));
        return S_OK;
    }
} controller;

ControllerCompleted* controllerDone = nullptr;

struct FakeEnvironment : Object<Environment> {
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parent,
                                                           ControllerCompleted* done) override {
        window = parent;
        done->AddRef();
        controllerDone = done;
        if (mode == "no-controller")
            return S_OK;
        SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            controllerDone->Invoke(S_OK, &controller);
            controllerDone->Release();
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR,
                                                        LPCWSTR headers,
                                                        ResourceResponse** out) override {
        auto* response = new FakeResponse;
        response->line = std::to_string(status);
        if (content) {
            std::string body;
            char chunk[256];
            ULONG got = 0;
            while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0)
                body.append(chunk, got);
            response->line += " body=" + body;
        }
        std::string headerText = dx::fromWide(copyOf(headers).c_str());
        for (size_t at; (at = headerText.find("\r\n")) != std::string::npos;)
            headerText.replace(at, 2, " | ");
        response->line += " headers=" + headerText;
        *out = response;
        return S_OK;
    }
} environment;

EnvironmentCompleted* environmentDone = nullptr;

HRESULT STDMETHODCALLTYPE FakeWebView::Navigate(LPCWSTR uri) {
    const std::string address = dx::fromWide(uri);
    note("navigate " + address + (IsWindowVisible(window) ? " (window shown)" : ""));
    // The page loads: its own files, one it does not have, and one from elsewhere.
    for (const std::string& wanted : {address, address + "app.js?v=1", address + "missing.css",
                                      std::string("https://tracker.example/x.js")}) {
        FakeResourceArgs args;
        args.request.uri = wanted;
        resourceHandler->Invoke(&view, &args);
        note("resource " + wanted + " -> " + args.answer);
    }
    if (mode != "no-completion")
        SetTimer(nullptr, 0, 1, completeNavigation);
    return S_OK;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

// The width of the window's icon `which` (ICON_BIG, ICON_SMALL), 0 when it has none of its own.
int iconWidth(WPARAM which) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

void noteIcons() {
    note("icons " + std::to_string(iconWidth(ICON_BIG)) + " " +
         std::to_string(iconWidth(ICON_SMALL)));
}

// The page's render process exits while the host waits for nothing of the page.
void CALLBACK failRenderProcess(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (renderExited)
        return;
    renderExited = true;
    FakeFailureArgs failure;
    failure.kind = kRenderProcessExited;
    note("process failed " + std::to_string(failure.kind));
    failureHandler->Invoke(&view, &failure);
}

// The page's render process is reported unresponsive, again every 100 ms while hangs are left.
void CALLBACK reportUnresponsive(HWND, UINT, UINT_PTR timer, DWORD) {
    if (hangsLeft == 0 || !IsWindow(window)) {
        KillTimer(nullptr, timer);
        return;
    }
    if (hangsLeft > 0)
        --hangsLeft;
    FakeFailureArgs failure;
    failure.kind = kRenderProcessUnresponsive;
    note("process failed " + std::to_string(failure.kind));
    failureHandler->Invoke(&view, &failure);
}

// The old page, alive after the reload began, sends a call of its own; then the new document
// comes.
void CALLBACK sendOldPageCall(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    FakeMessageArgs args;
    args.source = "https://dorvex-installer.invalid/";
    args.message = R"({"id":3,"method":"DetectGame","args":[]})";
    note("old page sends " + args.message);
    messageHandler->Invoke(&view, &args);
    SetTimer(nullptr, 0, 1, completeNavigation);
}

// The navigation ends; once the page is there the window is activated and focused the way the
// system does it, and the page's own messages begin.
void CALLBACK completeNavigation(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    FakeNavigationArgs args;
    args.success = mode != "fail-navigation";
    if (args.success && !documentMessage.empty()) {
        FakeMessageArgs created;
        created.source = "https://dorvex-installer.invalid/";
        created.message = documentMessage;
        note("document created");
        messageHandler->Invoke(&view, &created);
    }
    note(std::string("completed success=") + (args.success ? "1" : "0"));
    navigationHandler->Invoke(&view, &args);
    if (!IsWindow(window))
        return;
    RECT place{};
    GetWindowRect(window, &place);
    note(std::string(IsWindowVisible(window) ? "window shown " : "window hidden ") +
         rectText(place));
    noteIcons();
    if (mode == "unresponsive") {
        // A hanging page sends nothing.
        if (!renderExited) {
            renderExited = true;
            hangsLeft = -1;
            SetTimer(nullptr, 0, 100, reportUnresponsive);
        }
        return;
    }
    if ((mode == "render-exits" && !renderExited) || mode == "browser-exits") {
        renderExited = true;
        FakeFailureArgs failure;
        failure.kind = mode == "render-exits" ? kRenderProcessExited : kBrowserProcessExited;
        note("process failed " + std::to_string(failure.kind));
        failureHandler->Invoke(&view, &failure);
        return;
    }
    note("activate");
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    note("set focus");
    SendMessageW(window, WM_SETFOCUS, 0, 0);
    if (mode == "dpi-change") {
        RECT suggested{200, 100, 1700, 975};
        note("dpi changed");
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(120, 120),
                     reinterpret_cast<LPARAM>(&suggested));
        GetWindowRect(window, &place);
        note("window now " + rectText(place));
        noteIcons();
    }
    SetTimer(nullptr, 0, 1, sendNext);
}

// Sends the next scripted message; one from a foreign origin is followed by the next at once,
// since no answer comes.
void CALLBACK sendNext(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    while (next < script.size()) {
        const std::string& line = script[next++];
        FakeMessageArgs args;
        args.source = line.substr(0, line.find(' '));
        args.message = line.substr(line.find(' ') + 1);
        messageHandler->Invoke(&view, &args);
        if (args.source.starts_with("https://dorvex-installer.invalid/"))
            return;
    }
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(BOOL, int runtimeType, LPCWSTR userData, IUnknown*,
                                                EnvironmentCompleted* done) {
    note("environment type=" + std::to_string(runtimeType) + " data=" + dx::fromWide(userData));
    if (const std::string chosen = variable("DX_STANDIN_WEBVIEW_MODE"); !chosen.empty())
        mode = chosen;
    if (const std::string lines = variable("DX_STANDIN_WEBVIEW_SCRIPT"); !lines.empty()) {
        script.clear();
        for (size_t at = 0; at < lines.size();) {
            const size_t end = std::min(lines.find('\n', at), lines.size());
            script.push_back(lines.substr(at, end - at));
            at = end + 1;
        }
    }
    if (mode == "fail-at-once") {
        done->Invoke(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr);
        return S_OK;
    }
    done->AddRef();
    environmentDone = done;
    if (mode == "no-environment")
        return S_OK;
    SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        environmentDone->Invoke(S_OK, &environment);
        environmentDone->Release();
    });
    return S_OK;
}

// The test's side: the page's messages, each "<source address> <JSON>", and what was recorded.
extern "C" __declspec(dllexport) void dxStandinWebViewScript(const char* const* lines, int count) {
    script.assign(lines, lines + count);
    next = 0;
}

extern "C" __declspec(dllexport) void dxStandinWebViewMode(const char* chosen) {
    mode = chosen;
    renderExited = false;
    hangsLeft = 0;
    const std::lock_guard<std::mutex> hold(recordMutex);
    record.clear();
}

extern "C" __declspec(dllexport) const char* dxStandinWebViewRecord() {
    return record.c_str();
}
