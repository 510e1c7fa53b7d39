/*
 * Runs the embedded browser from loading its library to closing it. start() asks for an
 * environment, environmentReady asks it for a controller, and controllerReady takes the view, sets
 * it up and tells the owner, who can then navigate. From there page requests are answered from the
 * bundle, while messages, navigation results and process failures are passed to the owner. The
 * stages share runtime_, which fills up step by step, and closed_, which makes a late completion
 * do nothing further.
 */
#include "installer/shell/webview_session.h"

#include <objbase.h>
#include <shlwapi.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <span>

#include "common/com_ptr.h"
#include "common/utf.h"
#include "installer/platform/paths.h"
#include "installer/shell/installer_window.h"
#include "installer/shell/page_files.h"
#include "installer/shell/webview_handler.h"

namespace dx {
namespace {

// A start-up failure of the runtime, with its code as the runtime gave it, so that a broken
// runtime can be told from, say, a profile folder that cannot be written.
Error runtimeError(const std::string& step, HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string text = "web görünümü başlatılamadı: " + step + " (HRESULT " + hex + ")";
    // A wrapped Windows error is unpacked to its plain code: 0x80070005 has the Win32 facility and
    // becomes system error 5.
    if (HRESULT_FACILITY(code) == FACILITY_WIN32)
        return Error::system(static_cast<uint32_t>(HRESULT_CODE(code)), std::move(text));
    return Error(std::move(text));
}

// A string the runtime hands out, freed with CoTaskMemFree.
class RuntimeText {
  public:
    // CoTaskMemFree accepts null, so a getter that failed and left the text unset needs no special
    // case.
    ~RuntimeText() { CoTaskMemFree(text_); }
    // To be filled once per object; a second fill would lose the first string without freeing it.
    LPWSTR* out() { return &text_; }
    std::string utf8() const { return text_ ? fromWide(text_) : std::string(); }

  private:
    LPWSTR text_ = nullptr;
};

// Completion handlers receive borrowed objects, so a reference is added before the owner stores
// one; without it the object could be gone once the handler returns.
template <class T>
void keep(ComPtr<T>& owner, T* borrowed) {
    borrowed->AddRef();
    *owner.out() = borrowed;
}

// What the script run in every new document posts, as the runtime hands it on.
constexpr std::string_view kDocumentCreated = R"({"window":"document"})";
// Posts an object rather than a string, so it arrives as JSON and webMessage compares it letter
// for letter with kDocumentCreated. The two must change together.
constexpr wchar_t kDocumentScript[] =
    LR"(window.chrome.webview.postMessage({"window":"document"});)";

}  // namespace

Result<std::string> localAppDataFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(hr) && path ? fromWide(path) : std::string();
    // The shell requires the path to be freed whether or not the call succeeded, hence before the
    // check of `hr`.
    CoTaskMemFree(path);
    if (FAILED(hr))
        return fail(runtimeError("SHGetKnownFolderPath", hr));
    return folder;
}

Result<std::string> webViewDataFolder(std::string_view localAppData) {
    // A relative folder would be taken from the current folder, wherever the program was
    // started; the runtime must never write its profile there.
    if (!isAbsolutePath(localAppData))
        return fail(
            errorf("web görünümü başlatılamadı: yerel uygulama verisi klasörü tam bir yol "
                   "değil: %q",
                   localAppData));
    return joinPath({localAppData, "Dorvex", "WebView"});
}

struct WebViewSession::Runtime {
    HMODULE library = nullptr;  // kept loaded for the life of the process
    ComPtr<webview::Environment> environment;
    ComPtr<webview::Controller> controller;
    ComPtr<webview::WebView> view;
};

// `self_` holds a pointer to this session and exists to be watched: guarded() keeps weak
// references to it that expire with the session.
WebViewSession::WebViewSession(std::shared_ptr<const Bundle> bundle, Owner& owner)
    : bundle_(std::move(bundle)),
      owner_(owner),
      runtime_(std::make_unique<Runtime>()),
      self_(std::make_shared<WebViewSession*>(this)) {}

WebViewSession::~WebViewSession() = default;

// Wraps a member function for a completion that may arrive after the session is destroyed. The
// weak reference then no longer locks and the call ends with S_OK without touching the session.
template <class... Args>
std::function<HRESULT(Args...)> WebViewSession::guarded(HRESULT (WebViewSession::*step)(Args...)) {
    return [self = std::weak_ptr<WebViewSession*>(self_), step](Args... args) {
        const std::shared_ptr<WebViewSession*> session = self.lock();
        return session ? ((*session)->*step)(args...) : S_OK;
    };
}

// Failures reach the caller in two ways: anything before the environment request is returned as an
// error, while a failure of that request or of a later stage goes to owner_.webViewFailed. A
// success returned here therefore does not mean that a view exists.
Status WebViewSession::start(const WebViewRuntime& runtime, HWND window) {
    window_ = window;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means COM is already initialised on this thread with another threading
    // model, and start-up goes on with that.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return fail(runtimeError("CoInitializeEx", com));

    // The flag makes Windows look for the library's own dependencies in the library's folder
    // instead of the program's; it needs a full path.
    runtime_->library =
        LoadLibraryExW(toWide(runtime.clientDll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (runtime_->library == nullptr)
        return fail(
            runtimeError("LoadLibrary " + runtime.clientDll, HRESULT_FROM_WIN32(GetLastError())));
    const auto create = reinterpret_cast<webview::CreateEnvironmentInternal>(
        GetProcAddress(runtime_->library, "CreateWebViewEnvironmentWithOptionsInternal"));
    if (create == nullptr)
        return fail(runtimeError("CreateWebViewEnvironmentWithOptionsInternal",
                                 HRESULT_FROM_WIN32(GetLastError())));
    const Result<std::string> localAppData = localAppDataFolder();
    if (!localAppData)
        return fail(localAppData.error());
    const Result<std::string> userData = webViewDataFolder(*localAppData);
    if (!userData)
        return fail(userData.error());

    // A new handler starts with a count of one, which this pointer takes over. The runtime holds
    // its own reference until it has called back, so releasing ours at the end of the function is
    // fine.
    ComPtr<webview::EnvironmentHandler> started;
    *started.out() = new webview::EnvironmentHandler(guarded(&WebViewSession::environmentReady));
    const HRESULT hr = create(TRUE, 0, toWide(*userData).c_str(), nullptr, started.get());
    if (FAILED(hr))
        owner_.webViewFailed(runtimeError("CreateWebViewEnvironmentWithOptionsInternal", hr));
    return {};
}

HRESULT WebViewSession::environmentReady(HRESULT error, webview::Environment* created) {
    if (closed_)
        return S_OK;
    if (FAILED(error) || created == nullptr) {
        // A success code without an object is reported as E_POINTER, so the owner is not given a
        // failure that carries a success code.
        owner_.webViewFailed(runtimeError("environment", FAILED(error) ? error : E_POINTER));
        return S_OK;
    }
    keep(runtime_->environment, created);
    ComPtr<webview::ControllerHandler> ready;
    *ready.out() = new webview::ControllerHandler(guarded(&WebViewSession::controllerReady));
    if (const HRESULT hr = created->CreateCoreWebView2Controller(window_, ready.get()); FAILED(hr))
        owner_.webViewFailed(runtimeError("CreateCoreWebView2Controller", hr));
    return S_OK;
}

HRESULT WebViewSession::controllerReady(HRESULT error, webview::Controller* controller) {
    // The window was closed while the controller was being made. Nothing has stored it yet, so it
    // is closed here, as close() could not reach it.
    if (closed_) {
        if (SUCCEEDED(error) && controller != nullptr)
            controller->Close();  // too late: the window it was made for is gone
        return S_OK;
    }
    if (FAILED(error) || controller == nullptr) {
        owner_.webViewFailed(runtimeError("controller", FAILED(error) ? error : E_POINTER));
        return S_OK;
    }
    keep(runtime_->controller, controller);
    if (const HRESULT hr = controller->get_CoreWebView2(runtime_->view.out());
        FAILED(hr) || !runtime_->view.get()) {
        owner_.webViewFailed(runtimeError("get_CoreWebView2", FAILED(hr) ? hr : E_POINTER));
        return S_OK;
    }
    webview::WebView& view = *runtime_->view.get();
    // Settings and handlers go in before webViewReady, because the owner may navigate from that
    // call and the first page must already find them in place.
    applySettings(view);
    ComPtr<webview::Controller2> controller2;
    // Older runtimes lack Controller2 and keep their own background; this is not treated as a
    // failure.
    if (SUCCEEDED(controller->QueryInterface(webview::kIidController2,
                                             reinterpret_cast<void**>(controller2.out()))))
        controller2->put_DefaultBackgroundColor(webview::Color{255, GetRValue(kWindowBackground),
                                                               GetGValue(kWindowBackground),
                                                               GetBValue(kWindowBackground)});
    subscribe(view);
    RECT bounds{};
    GetClientRect(window_, &bounds);
    controller->put_Bounds(bounds);
    controller->put_IsVisible(TRUE);
    owner_.webViewReady();
    return S_OK;
}

// Works on a best-effort basis: when the settings cannot be had, the view runs with the runtime's
// defaults, and the result of each setter is ignored.
void WebViewSession::applySettings(webview::WebView& view) {
    ComPtr<webview::Settings> settings;
    if (FAILED(view.get_Settings(settings.out())) || !settings.get())
        return;
    settings->put_IsScriptEnabled(TRUE);
    // Together with scripts this is what lets the page post messages to webMessage; with it off
    // the page could not talk to the owner.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    // A failed load shows no browser page of its own; the owner learns of it through
    // navigationCompleted.
    settings->put_IsBuiltInErrorPageEnabled(FALSE);
    // The browser's own keys would reload the page in the middle of an install (F5, Ctrl+R) or
    // open its print, find and developer windows. Older runtimes lack the setting.
    ComPtr<webview::Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(webview::kIidSettings3,
                                           reinterpret_cast<void**>(settings3.out()))) &&
        settings3.get())
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

void WebViewSession::subscribe(webview::WebView& view) {
    // Applies only to documents created afterwards, so it has to be registered before the first
    // navigation. A reload creates a new document and posts the message again.
    view.AddScriptToExecuteOnDocumentCreated(kDocumentScript, nullptr);
    // Each registration overwrites the same token, since the handlers stay for the life of the
    // view and are not removed one by one.
    webview::EventToken token{};
    ComPtr<webview::MessageHandler> messages;
    *messages.out() = new webview::MessageHandler(
        [this](webview::WebView*, webview::WebMessageArgs* args) { return webMessage(args); });
    view.add_WebMessageReceived(messages.get(), &token);
    ComPtr<webview::ResourceHandler> resources;
    *resources.out() =
        new webview::ResourceHandler([this](webview::WebView*, webview::ResourceRequestArgs* args) {
            return resourceRequested(args);
        });
    // Matches every address, so requests for other origins also come to resourceRequested and are
    // answered through answerPageRequest.
    view.AddWebResourceRequestedFilter(L"*", webview::kResourceContextAll);
    view.add_WebResourceRequested(resources.get(), &token);
    ComPtr<webview::NavigationHandler> navigation;
    *navigation.out() = new webview::NavigationHandler(
        [this](webview::WebView*, webview::NavigationCompletedArgs* args) {
            return navigationCompleted(args);
        });
    view.add_NavigationCompleted(navigation.get(), &token);
    ComPtr<webview::FailureHandler> failures;
    *failures.out() =
        new webview::FailureHandler([this](webview::WebView*, webview::ProcessFailedArgs* args) {
            return processFailed(args);
        });
    view.add_ProcessFailed(failures.get(), &token);
}

// Needs the view, so it may be called only after webViewReady. Success means that the navigation
// was started; how it ended comes through navigationCompleted.
Status WebViewSession::navigateToPage() {
    if (const HRESULT hr = runtime_->view->Navigate(toWide(std::string(kPageOrigin) + "/").c_str());
        FAILED(hr))
        return fail(runtimeError("Navigate", hr));
    return {};
}

// Has the same precondition as navigateToPage: it uses the view without checking for it.
Status WebViewSession::reload() {
    if (const HRESULT hr = runtime_->view->Reload(); FAILED(hr))
        return fail(runtimeError("Reload", hr));
    return {};
}

HRESULT WebViewSession::resourceRequested(webview::ResourceRequestArgs* args) {
    ComPtr<webview::ResourceRequest> request;
    RuntimeText uri;
    if (FAILED(args->get_Request(request.out())) || !request.get() ||
        FAILED(request->get_Uri(uri.out())))
        return S_OK;
    const PageAnswer answer = answerPageRequest(*bundle_, kPageOrigin, uri.utf8());
    // Stays null when the answer has no file; the response then carries only a status, a reason
    // and the cache header.
    ComPtr<IStream> content;
    std::wstring headers = L"Cache-Control: no-store";
    if (answer.file) {
        const std::span<const uint8_t> bytes = answer.file->bytes;
        *content.out() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
        // Header lines are joined by a carriage return and line feed, with none after the last.
        headers += L"\r\nContent-Type: " + toWide(answer.file->contentType);
    }
    ComPtr<webview::ResourceResponse> response;
    if (SUCCEEDED(runtime_->environment->CreateWebResourceResponse(
            content.get(), answer.status, toWide(answer.reason).c_str(), headers.c_str(),
            response.out())))
        args->put_Response(response.get());
    return S_OK;
}

HRESULT WebViewSession::webMessage(webview::WebMessageArgs* args) {
    RuntimeText source;
    // The slash after the origin matters: without it, a host whose name merely begins with the
    // origin's text would match as well.
    if (FAILED(args->get_Source(source.out())) ||
        !source.utf8().starts_with(std::string(kPageOrigin) + "/"))
        return S_OK;  // only our own page talks to the service
    // The page may post its call as text or as an object.
    RuntimeText text;
    // A string goes to the owner as it is. An object makes this call fail and is read as JSON,
    // where the exact document notice becomes documentCreated and anything else a page message.
    if (SUCCEEDED(args->TryGetWebMessageAsString(text.out())))
        owner_.pageMessage(text.utf8());
    else if (RuntimeText json; SUCCEEDED(args->get_WebMessageAsJson(json.out())))
        json.utf8() == kDocumentCreated ? owner_.documentCreated()
                                        : owner_.pageMessage(json.utf8());
    return S_OK;
}

HRESULT WebViewSession::navigationCompleted(webview::NavigationCompletedArgs* args) {
    BOOL success = FALSE;
    if (FAILED(args->get_IsSuccess(&success)) || !success) {
        // Remains -1 when the runtime cannot give an error status, which keeps that case apart
        // from its own codes.
        int status = -1;
        args->get_WebErrorStatus(&status);
        owner_.navigationCompleted(false, status);
        return S_OK;
    }
    owner_.navigationCompleted(true, 0);
    return S_OK;
}

HRESULT WebViewSession::processFailed(webview::ProcessFailedArgs* args) {
    int kind = -1;
    // A failure of unknown kind is passed on as the exit of the browser process.
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        kind = webview::kBrowserProcessExited;
    owner_.processFailed(kind);
    return S_OK;
}

bool WebViewSession::hasView() const {
    return runtime_->view.get() != nullptr;
}

// A message sent before the view exists is dropped, not queued.
void WebViewSession::post(const std::wstring& json) {
    if (runtime_->view.get())
        runtime_->view->PostWebMessageAsJson(json.c_str());
}

void WebViewSession::focus() {
    if (runtime_->controller.get())
        runtime_->controller->MoveFocus(webview::kMoveFocusProgrammatic);
}

// The controller does not follow its parent's size, so this has to be called after the window is
// resized. Before the controller exists nothing is lost, as controllerReady reads the size itself.
void WebViewSession::fitWindow() {
    if (runtime_->controller.get()) {
        RECT bounds{};
        GetClientRect(window_, &bounds);
        runtime_->controller->put_Bounds(bounds);
    }
}

// The runtime needs to hear of moves to place what it draws in windows of its own, such as
// drop-down lists.
void WebViewSession::windowMoved() {
    if (runtime_->controller.get())
        runtime_->controller->NotifyParentWindowPositionChanged();
}

// The flag is set even without a controller: a completion still under way sees it and either stops
// or closes the controller it was given.
void WebViewSession::close() {
    closed_ = true;
    if (runtime_->controller.get())
        runtime_->controller->Close();
}

}  // namespace dx
