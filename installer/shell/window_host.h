// The installer's window host: the installer's window (installer_window.h) whose whole client
// area is the web view (webview_session.h) showing the page, which talks to the service through
// the bridge dispatcher.
//
// The page talks to the service with web messages: {id, method, args} in, {id, result} /
// {id, error} / {event, data} out, in order; its calls are carried across a reload of the page by
// page_calls.h. A message {"window": "drag"}, sent on a mouse press in the page's top strip,
// starts moving the window. Minimising and closing run on the window's thread; the folder chooser
// is owned by the window.
//
// Everything here but the calls into the runtime is shared with the tests; the runtime itself
// does not run under Wine.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "installer/profile/bundle.h"
#include "installer/service/appservice.h"
#include "installer/service/bridge_dispatcher.h"
#include "installer/shell/installer_window.h"
#include "installer/shell/page_calls.h"
#include "installer/shell/webview_runtime.h"
#include "installer/shell/webview_session.h"

namespace dx {

class WindowHost : public Shell, private WebViewSession::Owner {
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
    // destroyed. The window is shown once the page has loaded; a runtime that does not start, a
    // page that fails to load, either not done within the limit (10 s), and a browser process that
    // ends, end the run with webViewFailed, never with an empty window. A render process that
    // exits is answered with one reload; one that stays unresponsive for a while (20 s) with one
    // reload too, and when it stays so after that, the run ends unless an install or removal runs.
    // The calls of a page given up still run to their end in the service, and the reloaded page's
    // calls wait for them. Call on the thread that created the host.
    Result<Ending> run(const WebViewRuntime& runtime);
    // The time the runtime has to start and the page to load (tests).
    void setPageLoadLimit(DWORD millis);
    // How long the page may stay unresponsive before it is given up (tests).
    void setUnresponsiveLimit(DWORD millis);

    HWND window() const { return window_ ? window_->handle() : nullptr; }

    bool hasApplication() const override;
    Result<std::string> chooseFolder(const std::string& title) override;
    void emit(std::string_view event, const Json& data) override;
    void minimize() override;
    void close() override;

  private:
    WindowHost(AppService& service, std::shared_ptr<const Bundle> bundle);
    // The window's messages but those it handles itself; none: the window's own answer.
    std::optional<LRESULT> handle(UINT message, WPARAM w, LPARAM l);
    // The web view's steps and events, on the window's thread.
    void webViewFailed(Error error) override;
    void webViewReady() override;
    void navigationCompleted(bool success, int webErrorStatus) override;
    void processFailed(int kind) override;
    void documentCreated() override;
    void pageMessage(const std::string& text) override;
    // The runtime found the page unresponsive, as it does again every few seconds while it stays
    // so.
    void pageUnresponsive();
    // Gives the page shown up and loads it anew.
    void reloadPage();
    // Ends the run with webViewFailed and `error` (the first failure is kept).
    void failRun(Error error);
    // A message of the service for the page, from any thread.
    void send(const Json& message);
    void flushOutgoing();
    // Hands a call of the page to the service, noting it as waiting for its answer.
    void dispatch(const std::string& text);
    // Hands on the reloaded page's calls once the calls of the page before it have all answered.
    void releaseHeld();

    AppService& service_;
    WebViewSession session_;
    PageCalls calls_;
    std::unique_ptr<InstallerWindow> window_;
    std::optional<Error> failure_;  // set: the run ends with webViewFailed
    DWORD pageLoadMillis_ = 10000;
    DWORD unresponsiveMillis_ = 20000;
    bool reloadedForExit_ = false;  // the page was reloaded once after its render process exited
    bool reloadedForHang_ = false;  // and once after it stayed unresponsive
    bool reloading_ = false;        // a reload has not completed yet
    // False from a reload's start until the new document exists: what comes in between is the
    // old page's, whose process may still run.
    bool acceptingPage_ = true;
    std::optional<ULONGLONG> unresponsiveSince_;    // when the page was first found unresponsive
    std::unique_ptr<BridgeDispatcher> dispatcher_;  // last: destroyed first
};

}  // namespace dx
