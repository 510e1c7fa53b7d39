#include "installer/shell/window_host.h"

#include <cstdint>

#include "installer/platform/folder_chooser.h"
#include "installer/platform/installer_log.h"
#include "installer/shell/webview_abi.h"

namespace dx {
namespace {

// Requests from other threads, handled on the window's thread.
constexpr UINT kSendToPage = WM_APP + 1;
constexpr UINT kMinimize = WM_APP + 2;
constexpr UINT kClose = WM_APP + 3;
constexpr UINT kReleaseHeld = WM_APP + 4;

constexpr UINT_PTR kPageLoadTimer = 1;

}  // namespace

WindowHost::WindowHost(AppService& service, std::shared_ptr<const Bundle> bundle)
    : service_(service), session_(std::move(bundle), *this) {
    dispatcher_ =
        std::make_unique<BridgeDispatcher>(service, [this](const Json& message) { send(message); });
}

Result<std::unique_ptr<WindowHost>> WindowHost::create(AppService& service,
                                                       std::shared_ptr<const Bundle> bundle,
                                                       const std::string& title) {
    std::unique_ptr<WindowHost> host(new WindowHost(service, std::move(bundle)));
    Result<std::unique_ptr<InstallerWindow>> window =
        InstallerWindow::create(title, [kept = host.get()](UINT message, WPARAM w, LPARAM l) {
            return kept->handle(message, w, l);
        });
    if (!window)
        return fail(window.error());
    host->window_ = std::move(*window);
    return host;
}

WindowHost::~WindowHost() {
    if (window_)
        window_->destroy();
    dispatcher_.reset();  // joins the workers
}

Result<WindowHost::Ending> WindowHost::run(const WebViewRuntime& runtime) {
    // The runtime may hold its completions back for ever (it does so for a second process while
    // a first one runs); the time limit covers its start and the page's load alike.
    SetTimer(window(), kPageLoadTimer, pageLoadMillis_, nullptr);
    if (Status started = session_.start(runtime, window()); !started) {
        KillTimer(window(), kPageLoadTimer);
        logError("webview_failed", "", started.error());
        return Ending{End::webViewFailed, started.error()};
    }
    // A completion may already have failed and destroyed the window before the loop starts; the
    // loop then has nothing that would ever end it.
    if (!failure_)
        if (Status looped = window_->runLoop(); !looped)
            return fail(looped.error());
    if (failure_)
        return Ending{End::webViewFailed, failure_};
    return Ending{End::closed, std::nullopt};
}

void WindowHost::setPageLoadLimit(DWORD millis) {
    pageLoadMillis_ = millis;
}

void WindowHost::setUnresponsiveLimit(DWORD millis) {
    unresponsiveMillis_ = millis;
}

void WindowHost::failRun(Error error) {
    if (!failure_) {
        logError("webview_failed", "", error);
        failure_ = std::move(error);
    }
    KillTimer(window(), kPageLoadTimer);
    window_->destroy();
}

void WindowHost::webViewFailed(Error error) {
    failRun(std::move(error));
}

void WindowHost::webViewReady() {
    // The window stays hidden until the page has loaded, within the time limit set at the start.
    if (Status navigating = session_.navigateToPage(); !navigating) {
        failRun(navigating.error());
        return;
    }
    flushOutgoing();
}

void WindowHost::navigationCompleted(bool success, int webErrorStatus) {
    if (!success) {
        // While the page reloads after its render process ended, the runtime may first finish
        // on its error page; the time limit still bounds the wait for the page itself.
        if (reloading_)
            return;
        failRun(errorf("sayfa yüklenemedi (web hata durumu %d)", webErrorStatus));
        return;
    }
    KillTimer(window(), kPageLoadTimer);
    logEvent("webview_page_loaded", reloading_ ? "reload=yes" : "reload=no");
    reloading_ = false;
    acceptingPage_ = true;  // without the new document's word, its load has ended all the same
    unresponsiveSince_.reset();
    ShowWindow(window(), SW_SHOW);
    SetForegroundWindow(window());
    session_.focus();
}

void WindowHost::processFailed(int kind) {
    // The runtime repeats the unresponsive event every few seconds; the log keeps its first.
    if (kind != webview::kRenderProcessUnresponsive || !unresponsiveSince_)
        logEvent("webview_process_failed", format("kind=%d", {static_cast<int64_t>(kind)}));
    if (kind == webview::kRenderProcessUnresponsive) {
        pageUnresponsive();
        return;
    }
    if (kind == webview::kRenderProcessExited && !reloadedForExit_) {
        // The page's process is gone: one reload brings the page back.
        reloadedForExit_ = true;
        reloadPage();
        return;
    }
    // Subframe, GPU, utility and other helper processes are replaced by the runtime itself.
    if (kind != webview::kRenderProcessExited && kind != webview::kBrowserProcessExited)
        return;
    failRun(errorf("web görünümünün işlemi sona erdi (tür %d)", kind));
}

void WindowHost::pageUnresponsive() {
    // A busy PC can keep the page from answering for a while, mostly during an install; that is
    // no reason to give it up at once, nor ever while an install or removal runs.
    const ULONGLONG now = GetTickCount64();
    if (!unresponsiveSince_)
        unresponsiveSince_ = now;
    if (reloading_ || now - *unresponsiveSince_ < unresponsiveMillis_)
        return;
    if (!reloadedForHang_) {
        reloadedForHang_ = true;
        reloadPage();
        return;
    }
    if (service_.operationRunning())
        return;
    failRun(errorf("sayfa %d ms boyunca yanıt vermedi", static_cast<int64_t>(unresponsiveMillis_)));
}

void WindowHost::reloadPage() {
    // The reloaded page asks the service for the folder's true state again. An install under way
    // goes on in the service; the old page's answers and unsent messages are for no page any
    // more, and the new page's calls wait until its calls have ended. Its update check stops.
    logEvent("webview_reload", "");
    calls_.orphanAll();
    dispatcher_->abandonAll();
    reloading_ = true;
    acceptingPage_ = false;
    unresponsiveSince_.reset();
    SetTimer(window(), kPageLoadTimer, pageLoadMillis_, nullptr);
    if (Status reloading = session_.reload(); !reloading)
        failRun(reloading.error());
}

void WindowHost::documentCreated() {
    acceptingPage_ = true;
    unresponsiveSince_.reset();
}

bool WindowHost::hasApplication() const {
    return window_ && window_->exists();
}

Result<std::string> WindowHost::chooseFolder(const std::string& title) {
    return showFolderChooser(window(), title);
}

void WindowHost::emit(std::string_view event, const Json& data) {
    dispatcher_->emit(event, data);
}

void WindowHost::minimize() {
    PostMessageW(window(), kMinimize, 0, 0);
}

void WindowHost::close() {
    PostMessageW(window(), kClose, 0, 0);
}

void WindowHost::pageMessage(const std::string& text) {
    // The old page, still running after a reload began, numbers its calls as the new one does;
    // neither its calls nor their answers may pass for the new page's.
    if (!acceptingPage_)
        return;
    unresponsiveSince_.reset();  // a page that sends is not hanging
    Result<Json> message = parseJson(text);
    if (message && message->is_object() && message->value("window", "") == "drag") {
        window_->startDrag();
        return;
    }
    if (calls_.hold(text))
        return;
    dispatch(text);
}

void WindowHost::dispatch(const std::string& text) {
    calls_.noteCall(text);
    dispatcher_->receive(text);
}

void WindowHost::send(const Json& message) {
    switch (calls_.toPage(message)) {
        case PageCalls::Outgoing::queued:
            PostMessageW(window(), kSendToPage, 0, 0);
            return;
        case PageCalls::Outgoing::lastOrphanGone:
            PostMessageW(window(), kReleaseHeld, 0, 0);
            return;
        case PageCalls::Outgoing::dropped:
            return;
    }
}

void WindowHost::flushOutgoing() {
    if (!session_.hasView())
        return;  // the page is not there yet; sent once it is
    for (const std::wstring& text : calls_.takeOutgoing())
        session_.post(text);
}

void WindowHost::releaseHeld() {
    while (std::optional<std::string> text = calls_.nextHeld())
        dispatch(*text);
}

std::optional<LRESULT> WindowHost::handle(UINT message, WPARAM w, LPARAM) {
    switch (message) {
        case kSendToPage:
            flushOutgoing();
            return 0;
        case kMinimize:
            ShowWindow(window(), SW_MINIMIZE);
            return 0;
        case kClose:
            window_->destroy();
            return 0;
        case kReleaseHeld:
            releaseHeld();
            return 0;
        case WM_TIMER:
            if (w == kPageLoadTimer)
                failRun(session_.hasView() ? errorf("sayfa %d ms içinde yüklenmedi",
                                                    static_cast<int64_t>(pageLoadMillis_))
                                           : errorf("web görünümü %d ms içinde başlatılamadı",
                                                    static_cast<int64_t>(pageLoadMillis_)));
            return 0;
        case WM_ACTIVATE:
            // After start and after every Alt-Tab the keys go to the page, not to the frame.
            if (LOWORD(w) != WA_INACTIVE)
                session_.focus();
            return 0;
        case WM_SETFOCUS:
            session_.focus();
            return 0;
        case WM_SIZE:
            session_.fitWindow();
            return 0;
        case WM_MOVE:
            session_.windowMoved();
            return 0;
        case WM_DESTROY:
            dispatcher_->abandonAll();  // the page is gone: its update check stops
            session_.close();
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace dx
