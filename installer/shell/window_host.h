// The installer's window: a frameless popup of 1200 × 700 device-independent pixels, scaled by the
// DPI of its monitor, clamped to the monitor's work area and centred in it, background #0D0F14,
// titled
// "Dorvex - " + the profile's title, whose whole client area is the web view showing the page.
//
// The page is served from the carried files through the web view's resource hook at
// https://dorvex-installer.invalid/ (a name that never resolves); every other request is answered
// with 403, so the page reaches no network and no disk. The page talks to the service with web
// messages: {id, method, args} in, {id, result} / {id, error} / {event, data} out, in order. A
// message {"window": "drag"}, sent on a mouse press in the page's top strip, starts moving the
// window. Minimising and closing run on the window's thread; the folder chooser is owned by the
// window.
//
// Everything here but the calls into the runtime is shared with the tests; the runtime itself
// does not run under Wine.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "installer/profile/bundle.h"
#include "installer/service/appservice.h"
#include "installer/service/bridge_dispatcher.h"
#include "installer/shell/webview_abi.h"
#include "installer/shell/webview_runtime.h"

namespace dx {

inline constexpr std::string_view kPageOrigin = "https://dorvex-installer.invalid";

class WindowHost : public Shell {
  public:
    enum class End {
        closed,         // the page or the user closed the window
        webViewFailed,  // the runtime or the page failed; the window is gone
    };

    // Creates the window (hidden until the page is ready to show) for `service`.
    static Result<std::unique_ptr<WindowHost>> create(AppService& service,
                                                      std::shared_ptr<const Bundle> bundle,
                                                      const std::string& title);
    ~WindowHost() override;

    struct Ending {
        End end;
        // With webViewFailed: what failed, with the runtime's HRESULT where it gave one.
        std::optional<Error> failure;
    };

    // Starts the runtime from `runtime` and runs the window's message loop until the window is
    // destroyed. The window is shown once the page has loaded; a page that fails to load or does
    // not load within the limit (10 s), and a browser process that ends, end the run with
    // webViewFailed, never with an empty window. A render process that fails is answered with one
    // reload; the calls of the page that died still run to their end in the service, and the
    // reloaded page's calls wait for them. Call on the thread that created the host.
    Result<Ending> run(const WebViewRuntime& runtime);
    // The time the page has to load (tests).
    void setPageLoadLimit(DWORD millis);

    HWND window() const { return window_; }

    bool hasApplication() const override;
    Result<std::string> chooseFolder(const std::string& title) override;
    void emit(std::string_view event, const Json& data) override;
    void minimize() override;
    void close() override;

  private:
    struct Runtime;
    WindowHost(AppService& service, std::shared_ptr<const Bundle> bundle);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    // The runtime's steps and events, on the window's thread. Each returns S_OK to the runtime;
    // a step that fails ends the run with webViewFailed.
    HRESULT environmentReady(HRESULT error, webview::Environment* created);
    HRESULT controllerReady(HRESULT error, webview::Controller* controller);
    HRESULT webMessage(webview::WebMessageArgs* args);
    HRESULT resourceRequested(webview::ResourceRequestArgs* args);
    HRESULT navigationCompleted(webview::NavigationCompletedArgs* args);
    HRESULT processFailed(webview::ProcessFailedArgs* args);
    // Ends the run with webViewFailed and `error` (the first failure is kept).
    void failRun(Error error);
    // Moves the keyboard focus into the page.
    void focusPage();
    // Sets the window's big and small icons at `dpi`, destroying the ones they replace.
    void setIcons(UINT dpi);
    static void applySettings(webview::WebView& view);
    void send(const Json& message);
    void flushOutgoing();
    void pageMessage(const std::string& text);
    // Hands a call of the page to the service, noting it as waiting for its answer.
    void dispatch(const std::string& text);
    // Hands on the reloaded page's calls once the calls of the page before it have all answered.
    void releaseHeld();

    std::shared_ptr<const Bundle> bundle_;
    HWND window_ = nullptr;
    std::unique_ptr<Runtime> runtime_;
    std::mutex pageMutex_;               // guards the four members below
    std::deque<std::wstring> outgoing_;  // messages for the page, sent on the window's thread
    // The calls of the page shown that have not answered yet, by their id's JSON text.
    std::multiset<std::string> pending_;
    // Those of a page whose render process failed: their answers are dropped, since the reloaded
    // page numbers its calls afresh and would take them for answers to its own.
    std::multiset<std::string> orphaned_;
    // The reloaded page's calls, held until no orphaned call is left: an install the old page
    // started goes on in the service, and the new page's status check must read the folder it
    // leaves, not one half written.
    std::deque<std::string> held_;
    HICON bigIcon_ = nullptr;  // the window's own icons at its DPI
    HICON smallIcon_ = nullptr;
    std::optional<Error> failure_;  // set: the run ends with webViewFailed
    DWORD pageLoadMillis_ = 10000;
    bool reloaded_ = false;   // the page was reloaded once after its render process failed
    bool reloading_ = false;  // that reload has not completed yet
    bool looping_ = false;    // run() is in its message loop
    std::unique_ptr<BridgeDispatcher> dispatcher_;  // last: destroyed first
};

// The user's local application data folder, from the known-folder API.
Result<std::string> localAppDataFolder();
// The runtime's user-data folder: "<localAppData>\Dorvex\WebView"; an error when `localAppData`
// is not an absolute path.
Result<std::string> webViewDataFolder(std::string_view localAppData);

// The window's rectangle on a monitor of `dpi` whose work area is `workArea`: 1200 × 700 scaled by
// dpi/96, each side clamped to the work area, centred in it.
RECT installerWindowRect(const RECT& workArea, UINT dpi);

// The window's rectangle: `width` × `height` centred in `workArea`.
RECT centredWindowRect(const RECT& workArea, int width, int height);

}  // namespace dx
