// The web view inside the installer's window: the runtime's environment started from its client
// library, with its profile under the local application data folder; the controller in the
// window, the page's settings, and the runtime's events handed to the session's owner.
//
// The page is served from the carried files through the web view's resource hook at
// https://dorvex-installer.invalid/ (a name that never resolves); every other request is answered
// with 403, so the page reaches no network and no disk. Only messages from the page's own origin
// reach the owner. Every document the web view creates first posts {"window":"document"}, from a
// script the runtime runs before the page's own: whatever a page sends after that is the new
// document's, not the one it replaced.
//
// Everything runs on the window's thread. The runtime itself does not run under Wine; the tests
// run the session against a stand-in of its client library.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"
#include "installer/profile/bundle.h"
#include "installer/shell/webview_abi.h"
#include "installer/shell/webview_runtime.h"

namespace dx {

inline constexpr std::string_view kPageOrigin = "https://dorvex-installer.invalid";

class WebViewSession {
  public:
    // What the session's owner does with the runtime's steps and events.
    class Owner {
      public:
        // A step of the start failed after the runtime took it over: the session is of no use.
        virtual void webViewFailed(Error error) = 0;
        // The web view fills the window, set up for the page and not yet navigated to it.
        virtual void webViewReady() = 0;
        // A navigation of the page ended; `webErrorStatus` is the runtime's reason when it failed.
        virtual void navigationCompleted(bool success, int webErrorStatus) = 0;
        // A process of the runtime failed, of the runtime's kind (webview::k…ProcessExited, …).
        virtual void processFailed(int kind) = 0;
        // A new document of the page exists; its messages follow.
        virtual void documentCreated() = 0;
        // A message of the page, as text.
        virtual void pageMessage(const std::string& text) = 0;

      protected:
        ~Owner() = default;
    };

    WebViewSession(std::shared_ptr<const Bundle> bundle, Owner& owner);
    ~WebViewSession();
    WebViewSession(const WebViewSession&) = delete;
    WebViewSession& operator=(const WebViewSession&) = delete;

    // Loads the runtime's client library from `runtime` and starts its environment for `window`.
    // A failure before the runtime has the start is returned; the runtime's own failures, also
    // one in the call that starts it, go to the owner.
    Status start(const WebViewRuntime& runtime, HWND window);
    // Navigates the web view to the page.
    Status navigateToPage();
    // Reloads the page.
    Status reload();

    // Whether the web view exists (the page can be sent messages).
    bool hasView() const;
    // Posts a message, as JSON text, to the page.
    void post(const std::wstring& json);
    // Moves the keyboard focus into the page.
    void focus();
    // Makes the web view fill the window's client area again.
    void fitWindow();
    // Tells the runtime that the window moved.
    void windowMoved();
    // Closes the web view, with the window going; a completion of the start that comes later is
    // ignored.
    void close();

  private:
    struct Runtime;
    // `step` as a handler's function that does nothing once the session is gone: a completion the
    // runtime still holds may come after its end.
    template <class... Args>
    std::function<HRESULT(Args...)> guarded(HRESULT (WebViewSession::*step)(Args...));
    HRESULT environmentReady(HRESULT error, webview::Environment* created);
    HRESULT controllerReady(HRESULT error, webview::Controller* controller);
    static void applySettings(webview::WebView& view);
    void subscribe(webview::WebView& view);
    HRESULT resourceRequested(webview::ResourceRequestArgs* args);
    HRESULT webMessage(webview::WebMessageArgs* args);
    HRESULT navigationCompleted(webview::NavigationCompletedArgs* args);
    HRESULT processFailed(webview::ProcessFailedArgs* args);

    std::shared_ptr<const Bundle> bundle_;
    Owner& owner_;
    HWND window_ = nullptr;
    bool closed_ = false;
    std::unique_ptr<Runtime> runtime_;
    std::shared_ptr<WebViewSession*> self_;  // the handlers' way back here; gone with the session
};

// The user's local application data folder, from the known-folder API.
Result<std::string> localAppDataFolder();
// The runtime's user-data folder: "<localAppData>\Dorvex\WebView"; an error when `localAppData`
// is not an absolute path.
Result<std::string> webViewDataFolder(std::string_view localAppData);

}  // namespace dx
