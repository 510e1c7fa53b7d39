#include "installer/shell/window_host.h"

#include <objbase.h>
#include <shlwapi.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <span>

#include "common/com_ptr.h"
#include "common/program_resource_ids.h"
#include "common/utf.h"
#include "installer/platform/folder_chooser.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"
#include "installer/shell/page_files.h"
#include "installer/shell/webview_abi.h"

namespace dx {
namespace {

constexpr wchar_t kWindowClass[] = L"DorvexInstaller";
constexpr int kWidth = 1200;
constexpr int kHeight = 700;
constexpr COLORREF kBackground = RGB(13, 15, 20);

// Requests from other threads, handled on the window's thread.
constexpr UINT kSendToPage = WM_APP + 1;
constexpr UINT kMinimize = WM_APP + 2;
constexpr UINT kClose = WM_APP + 3;
constexpr UINT kReleaseHeld = WM_APP + 4;

constexpr UINT_PTR kPageLoadTimer = 1;

// A completion or event handler of ours: real reference counts, and an answer to
// QueryInterface for IUnknown and its own interface only. No exception leaves Invoke.
template <class Interface, const GUID& kIid, class... Args>
class Handler final : public Interface {
  public:
    explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return invoke_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    std::function<HRESULT(Args...)> invoke_;
    std::atomic<ULONG> references_{1};
};

using EnvironmentHandler = Handler<webview::EnvironmentCompleted, webview::kIidEnvironmentCompleted,
                                   HRESULT, webview::Environment*>;
using ControllerHandler = Handler<webview::ControllerCompleted, webview::kIidControllerCompleted,
                                  HRESULT, webview::Controller*>;
using MessageHandler = Handler<webview::WebMessageReceived, webview::kIidWebMessageReceived,
                               webview::WebView*, webview::WebMessageArgs*>;
using ResourceHandler = Handler<webview::ResourceRequested, webview::kIidResourceRequested,
                                webview::WebView*, webview::ResourceRequestArgs*>;
using NavigationHandler = Handler<webview::NavigationCompleted, webview::kIidNavigationCompleted,
                                  webview::WebView*, webview::NavigationCompletedArgs*>;
using FailureHandler = Handler<webview::ProcessFailed, webview::kIidProcessFailed,
                               webview::WebView*, webview::ProcessFailedArgs*>;

// A start-up failure of the runtime, with its code as the runtime gave it, so that a broken
// runtime can be told from, say, a profile folder that cannot be written.
Error runtimeError(const std::string& step, HRESULT code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string text = "web görünümü başlatılamadı: " + step + " (HRESULT " + hex + ")";
    if (HRESULT_FACILITY(code) == FACILITY_WIN32)
        return Error::system(static_cast<uint32_t>(HRESULT_CODE(code)), std::move(text));
    return Error(std::move(text));
}

// A string the runtime hands out, freed with CoTaskMemFree.
class RuntimeText {
  public:
    ~RuntimeText() { CoTaskMemFree(text_); }
    LPWSTR* out() { return &text_; }
    std::string utf8() const { return text_ ? fromWide(text_) : std::string(); }

  private:
    LPWSTR text_ = nullptr;
};

template <class T>
void keep(ComPtr<T>& owner, T* borrowed) {
    borrowed->AddRef();
    *owner.out() = borrowed;
}

// The id of a call or of an answer as JSON text; none for an event or a message without one.
std::optional<std::string> messageId(const Json& message) {
    if (!message.is_object())
        return std::nullopt;
    const auto id = message.find("id");
    if (id == message.end())
        return std::nullopt;
    return id->dump();
}

// The program's icon at `size` pixels, scaled from the nearest image of its icon group.
HICON programIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(DX_PROGRAM_ICON), IMAGE_ICON, size, size,
                                         LR_DEFAULTCOLOR));
}

}  // namespace

struct WindowHost::Runtime {
    HMODULE library = nullptr;  // kept loaded for the life of the process
    ComPtr<webview::Environment> environment;
    ComPtr<webview::Controller> controller;
    ComPtr<webview::WebView> view;
};

RECT installerWindowRect(const RECT& workArea, UINT dpi) {
    const int width =
        std::min<int>(MulDiv(kWidth, static_cast<int>(dpi), 96), workArea.right - workArea.left);
    const int height =
        std::min<int>(MulDiv(kHeight, static_cast<int>(dpi), 96), workArea.bottom - workArea.top);
    return centredWindowRect(workArea, width, height);
}

RECT centredWindowRect(const RECT& workArea, int width, int height) {
    const int left = workArea.left + (workArea.right - workArea.left - width) / 2;
    const int top = workArea.top + (workArea.bottom - workArea.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

Result<std::string> localAppDataFolder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder = SUCCEEDED(hr) && path ? fromWide(path) : std::string();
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

WindowHost::WindowHost(AppService& service, std::shared_ptr<const Bundle> bundle)
    : bundle_(std::move(bundle)), runtime_(std::make_unique<Runtime>()) {
    dispatcher_ =
        std::make_unique<BridgeDispatcher>(service, [this](const Json& message) { send(message); });
}

Result<std::unique_ptr<WindowHost>> WindowHost::create(AppService& service,
                                                       std::shared_ptr<const Bundle> bundle,
                                                       const std::string& title) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static const ATOM windowClass = [instance] {
        WNDCLASSEXW definition{};
        definition.cbSize = sizeof definition;
        definition.lpfnWndProc = windowProc;
        definition.hInstance = instance;
        definition.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program's icon for the taskbar and Alt-Tab (big) and the window's own (small);
        // shared images, owned by the system.
        definition.hIcon = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(DX_PROGRAM_ICON), IMAGE_ICON,
                       GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
        definition.hIconSm = static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(DX_PROGRAM_ICON), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
        definition.hbrBackground = CreateSolidBrush(kBackground);  // lives with the class
        definition.lpszClassName = kWindowClass;
        return RegisterClassExW(&definition);
    }();
    if (windowClass == 0)
        return fail(lastSystemError("RegisterClassEx", ""));

    std::unique_ptr<WindowHost> host(new WindowHost(service, std::move(bundle)));
    // The window's coordinates are the physical pixels of the monitor it is on, so the page is
    // drawn sharp by the runtime instead of stretched by the system. The program's manifest
    // declares this for the process; the thread's own setting covers a start without it.
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // The monitor the player started the program on: the one under the mouse.
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT workArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor))
        workArea = monitor.rcWork;
    const UINT systemDpi = GetDpiForSystem();
    RECT place = installerWindowRect(workArea, systemDpi);
    // A popup has no frame and no sizing border; the system menu and minimise box let the
    // taskbar minimise and restore it.
    host->window_ = CreateWindowExW(
        WS_EX_APPWINDOW, kWindowClass, toWide("Dorvex - " + title).c_str(),
        WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, place.left, place.top,
        place.right - place.left, place.bottom - place.top, nullptr, nullptr, instance, host.get());
    if (host->window_ == nullptr)
        return fail(lastSystemError("CreateWindowEx", ""));
    // The monitor's own DPI, when it is not the system's.
    const UINT dpi = GetDpiForWindow(host->window_);
    if (dpi != 0 && dpi != systemDpi) {
        place = installerWindowRect(workArea, dpi);
        SetWindowPos(host->window_, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    host->setIcons(dpi != 0 ? dpi : systemDpi);
    return host;
}

WindowHost::~WindowHost() {
    if (window_ != nullptr && IsWindow(window_))
        DestroyWindow(window_);
    dispatcher_.reset();  // joins the workers
    for (HICON icon : {bigIcon_, smallIcon_})
        if (icon != nullptr)
            DestroyIcon(icon);
}

void WindowHost::setIcons(UINT dpi) {
    // The taskbar and Alt-Tab take the big icon, the window's own corner the small one; each is
    // drawn for the monitor's DPI rather than stretched from the system's.
    const struct {
        WPARAM which;
        int metric;
        HICON& kept;
    } icons[] = {{ICON_BIG, SM_CXICON, bigIcon_}, {ICON_SMALL, SM_CXSMICON, smallIcon_}};
    for (const auto& icon : icons) {
        const HICON loaded = programIcon(GetSystemMetricsForDpi(icon.metric, dpi));
        if (loaded == nullptr)
            continue;  // the one in place stays
        SendMessageW(window_, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(loaded));
        if (icon.kept != nullptr)
            DestroyIcon(icon.kept);
        icon.kept = loaded;
    }
}

Result<WindowHost::Ending> WindowHost::run(const WebViewRuntime& runtime) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return Ending{End::webViewFailed, runtimeError("CoInitializeEx", com)};

    runtime_->library =
        LoadLibraryExW(toWide(runtime.clientDll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (runtime_->library == nullptr)
        return Ending{End::webViewFailed, runtimeError("LoadLibrary " + runtime.clientDll,
                                                       HRESULT_FROM_WIN32(GetLastError()))};
    const auto create = reinterpret_cast<webview::CreateEnvironmentInternal>(
        GetProcAddress(runtime_->library, "CreateWebViewEnvironmentWithOptionsInternal"));
    if (create == nullptr)
        return Ending{End::webViewFailed,
                      runtimeError("CreateWebViewEnvironmentWithOptionsInternal",
                                   HRESULT_FROM_WIN32(GetLastError()))};
    const Result<std::string> localAppData = localAppDataFolder();
    if (!localAppData)
        return Ending{End::webViewFailed, localAppData.error()};
    const Result<std::string> userData = webViewDataFolder(*localAppData);
    if (!userData)
        return Ending{End::webViewFailed, userData.error()};

    ComPtr<EnvironmentHandler> started;
    *started.out() = new EnvironmentHandler([this](HRESULT error, webview::Environment* created) {
        return environmentReady(error, created);
    });
    const HRESULT hr = create(TRUE, 0, toWide(*userData).c_str(), nullptr, started.get());
    if (FAILED(hr))
        failRun(runtimeError("CreateWebViewEnvironmentWithOptionsInternal", hr));

    // A completion may already have failed and destroyed the window before the loop starts; the
    // loop then has nothing that would ever end it.
    if (!failure_ && IsWindow(window_)) {
        looping_ = true;
        MSG message;
        BOOL got;
        // A failure in the loop destroys the window, whose WM_DESTROY posts the quit message
        // that ends it; taking that message here keeps it from closing a later message box.
        while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
            if (got == -1)
                return fail(lastSystemError("GetMessage", ""));
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        looping_ = false;
    }
    if (failure_)
        return Ending{End::webViewFailed, failure_};
    return Ending{End::closed, std::nullopt};
}

void WindowHost::setPageLoadLimit(DWORD millis) {
    pageLoadMillis_ = millis;
}

void WindowHost::failRun(Error error) {
    if (!failure_)
        failure_ = std::move(error);
    KillTimer(window_, kPageLoadTimer);
    if (IsWindow(window_))
        DestroyWindow(window_);
}

HRESULT WindowHost::environmentReady(HRESULT error, webview::Environment* created) {
    if (FAILED(error) || created == nullptr) {
        failRun(runtimeError("environment", FAILED(error) ? error : E_POINTER));
        return S_OK;
    }
    keep(runtime_->environment, created);
    ComPtr<ControllerHandler> ready;
    *ready.out() = new ControllerHandler([this](HRESULT error, webview::Controller* controller) {
        return controllerReady(error, controller);
    });
    if (const HRESULT hr = created->CreateCoreWebView2Controller(window_, ready.get()); FAILED(hr))
        failRun(runtimeError("CreateCoreWebView2Controller", hr));
    return S_OK;
}

HRESULT WindowHost::controllerReady(HRESULT error, webview::Controller* controller) {
    if (FAILED(error) || controller == nullptr) {
        failRun(runtimeError("controller", FAILED(error) ? error : E_POINTER));
        return S_OK;
    }
    keep(runtime_->controller, controller);
    if (const HRESULT hr = controller->get_CoreWebView2(runtime_->view.out());
        FAILED(hr) || !runtime_->view.get()) {
        failRun(runtimeError("get_CoreWebView2", FAILED(hr) ? hr : E_POINTER));
        return S_OK;
    }
    webview::WebView& view = *runtime_->view.get();
    applySettings(view);
    ComPtr<webview::Controller2> controller2;
    if (SUCCEEDED(controller->QueryInterface(webview::kIidController2,
                                             reinterpret_cast<void**>(controller2.out()))))
        controller2->put_DefaultBackgroundColor(webview::Color{
            255, GetRValue(kBackground), GetGValue(kBackground), GetBValue(kBackground)});

    webview::EventToken token{};
    ComPtr<MessageHandler> messages;
    *messages.out() = new MessageHandler(
        [this](webview::WebView*, webview::WebMessageArgs* args) { return webMessage(args); });
    view.add_WebMessageReceived(messages.get(), &token);
    ComPtr<ResourceHandler> resources;
    *resources.out() =
        new ResourceHandler([this](webview::WebView*, webview::ResourceRequestArgs* args) {
            return resourceRequested(args);
        });
    view.AddWebResourceRequestedFilter(L"*", webview::kResourceContextAll);
    view.add_WebResourceRequested(resources.get(), &token);
    ComPtr<NavigationHandler> navigation;
    *navigation.out() =
        new NavigationHandler([this](webview::WebView*, webview::NavigationCompletedArgs* args) {
            return navigationCompleted(args);
        });
    view.add_NavigationCompleted(navigation.get(), &token);
    ComPtr<FailureHandler> failures;
    *failures.out() =
        new FailureHandler([this](webview::WebView*, webview::ProcessFailedArgs* args) {
            return processFailed(args);
        });
    view.add_ProcessFailed(failures.get(), &token);

    RECT bounds{};
    GetClientRect(window_, &bounds);
    controller->put_Bounds(bounds);
    controller->put_IsVisible(TRUE);
    // The window stays hidden until the page has loaded, within the time limit.
    SetTimer(window_, kPageLoadTimer, pageLoadMillis_, nullptr);
    if (const HRESULT hr = view.Navigate(toWide(std::string(kPageOrigin) + "/").c_str());
        FAILED(hr)) {
        failRun(runtimeError("Navigate", hr));
        return S_OK;
    }
    flushOutgoing();
    return S_OK;
}

void WindowHost::applySettings(webview::WebView& view) {
    ComPtr<webview::Settings> settings;
    if (FAILED(view.get_Settings(settings.out())) || !settings.get())
        return;
    settings->put_IsScriptEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_IsBuiltInErrorPageEnabled(FALSE);
    // The browser's own keys would reload the page in the middle of an install (F5, Ctrl+R) or
    // open its print, find and developer windows. Older runtimes lack the setting.
    ComPtr<webview::Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(webview::kIidSettings3,
                                           reinterpret_cast<void**>(settings3.out()))) &&
        settings3.get())
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

HRESULT WindowHost::navigationCompleted(webview::NavigationCompletedArgs* args) {
    BOOL success = FALSE;
    if (FAILED(args->get_IsSuccess(&success)) || !success) {
        // While the page reloads after its render process ended, the runtime may first finish
        // on its error page; the time limit still bounds the wait for the page itself.
        if (reloading_)
            return S_OK;
        int status = -1;
        args->get_WebErrorStatus(&status);
        failRun(errorf("sayfa yüklenemedi (web hata durumu %d)", status));
        return S_OK;
    }
    KillTimer(window_, kPageLoadTimer);
    reloading_ = false;
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    focusPage();
    return S_OK;
}

HRESULT WindowHost::processFailed(webview::ProcessFailedArgs* args) {
    int kind = -1;
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        kind = webview::kBrowserProcessExited;
    const bool render =
        kind == webview::kRenderProcessExited || kind == webview::kRenderProcessUnresponsive;
    if (render && !reloaded_) {
        // The page's process is gone or hangs: one reload brings the page back, which asks the
        // service for the folder's true state again. An install under way goes on in the
        // service; the old page's answers and unsent messages are for no page any more, and the
        // new page's calls wait until its calls have ended. Its update check stops.
        {
            const std::lock_guard<std::mutex> hold(pageMutex_);
            orphaned_.insert(pending_.begin(), pending_.end());
            pending_.clear();
            outgoing_.clear();
        }
        dispatcher_->abandonAll();
        reloaded_ = true;
        reloading_ = true;
        SetTimer(window_, kPageLoadTimer, pageLoadMillis_, nullptr);
        if (const HRESULT hr = runtime_->view->Reload(); FAILED(hr))
            failRun(runtimeError("Reload", hr));
        return S_OK;
    }
    // Subframe, GPU, utility and other helper processes are replaced by the runtime itself.
    if (!render && kind != webview::kBrowserProcessExited)
        return S_OK;
    failRun(errorf("web görünümünün işlemi sona erdi (tür %d)", kind));
    return S_OK;
}

void WindowHost::focusPage() {
    if (runtime_->controller.get())
        runtime_->controller->MoveFocus(webview::kMoveFocusProgrammatic);
}

HRESULT WindowHost::webMessage(webview::WebMessageArgs* args) {
    RuntimeText source;
    if (FAILED(args->get_Source(source.out())) ||
        !source.utf8().starts_with(std::string(kPageOrigin) + "/"))
        return S_OK;  // only our own page talks to the service
    // The page may post its call as text or as an object.
    RuntimeText text;
    if (SUCCEEDED(args->TryGetWebMessageAsString(text.out())))
        pageMessage(text.utf8());
    else if (RuntimeText json; SUCCEEDED(args->get_WebMessageAsJson(json.out())))
        pageMessage(json.utf8());
    return S_OK;
}

HRESULT WindowHost::resourceRequested(webview::ResourceRequestArgs* args) {
    ComPtr<webview::ResourceRequest> request;
    RuntimeText uri;
    if (FAILED(args->get_Request(request.out())) || !request.get() ||
        FAILED(request->get_Uri(uri.out())))
        return S_OK;
    const PageAnswer answer = answerPageRequest(*bundle_, kPageOrigin, uri.utf8());
    ComPtr<IStream> content;
    std::wstring headers = L"Cache-Control: no-store";
    if (answer.file) {
        const std::span<const uint8_t> bytes = answer.file->bytes;
        *content.out() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
        headers += L"\r\nContent-Type: " + toWide(answer.file->contentType);
    }
    ComPtr<webview::ResourceResponse> response;
    if (SUCCEEDED(runtime_->environment->CreateWebResourceResponse(
            content.get(), answer.status, toWide(answer.reason).c_str(), headers.c_str(),
            response.out())))
        args->put_Response(response.get());
    return S_OK;
}

bool WindowHost::hasApplication() const {
    return window_ != nullptr && IsWindow(window_);
}

Result<std::string> WindowHost::chooseFolder(const std::string& title) {
    return showFolderChooser(window_, title);
}

void WindowHost::emit(std::string_view event, const Json& data) {
    dispatcher_->emit(event, data);
}

void WindowHost::minimize() {
    PostMessageW(window_, kMinimize, 0, 0);
}

void WindowHost::close() {
    PostMessageW(window_, kClose, 0, 0);
}

void WindowHost::send(const Json& message) {
    {
        const std::lock_guard<std::mutex> hold(pageMutex_);
        if (const std::optional<std::string> id = messageId(message)) {
            if (const auto orphan = orphaned_.find(*id); orphan != orphaned_.end()) {
                orphaned_.erase(orphan);
                if (orphaned_.empty())
                    PostMessageW(window_, kReleaseHeld, 0, 0);
                return;
            }
            if (const auto call = pending_.find(*id); call != pending_.end())
                pending_.erase(call);
        }
        outgoing_.push_back(toWide(message.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
    PostMessageW(window_, kSendToPage, 0, 0);
}

void WindowHost::flushOutgoing() {
    if (!runtime_->view.get())
        return;  // the page is not there yet; sent once it is
    std::deque<std::wstring> batch;
    {
        const std::lock_guard<std::mutex> hold(pageMutex_);
        batch.swap(outgoing_);
    }
    for (const std::wstring& text : batch)
        runtime_->view->PostWebMessageAsJson(text.c_str());
}

void WindowHost::pageMessage(const std::string& text) {
    Result<Json> message = parseJson(text);
    if (message && message->is_object() && message->value("window", "") == "drag") {
        // The page's top strip: the system moves the window while the button is held.
        ReleaseCapture();
        PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(pageMutex_);
        if (!orphaned_.empty() || !held_.empty()) {
            held_.push_back(text);
            return;
        }
    }
    dispatch(text);
}

void WindowHost::dispatch(const std::string& text) {
    if (Result<Json> message = parseJson(text))
        if (std::optional<std::string> id = messageId(*message)) {
            const std::lock_guard<std::mutex> hold(pageMutex_);
            pending_.insert(std::move(*id));
        }
    dispatcher_->receive(text);
}

void WindowHost::releaseHeld() {
    for (;;) {
        std::string text;
        {
            const std::lock_guard<std::mutex> hold(pageMutex_);
            if (held_.empty() || !orphaned_.empty())
                return;
            text = std::move(held_.front());
            held_.pop_front();
        }
        dispatch(text);
    }
}

LRESULT CALLBACK WindowHost::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* creating = static_cast<WindowHost*>(create->lpCreateParams);
        creating->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
    }
    auto* host = reinterpret_cast<WindowHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host == nullptr)
        return DefWindowProcW(window, message, w, l);
    try {
        return host->handle(message, w, l);
    } catch (...) {
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT WindowHost::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case kSendToPage:
            flushOutgoing();
            return 0;
        case kMinimize:
            ShowWindow(window_, SW_MINIMIZE);
            return 0;
        case kClose:
            DestroyWindow(window_);
            return 0;
        case kReleaseHeld:
            releaseHeld();
            return 0;
        case WM_TIMER:
            if (w == kPageLoadTimer)
                failRun(
                    errorf("sayfa %d ms içinde yüklenmedi", static_cast<int64_t>(pageLoadMillis_)));
            return 0;
        case WM_ACTIVATE:
            // After start and after every Alt-Tab the keys go to the page, not to the frame.
            if (LOWORD(w) != WA_INACTIVE)
                focusPage();
            return 0;
        case WM_SETFOCUS:
            focusPage();
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another DPI, or its scale changed: the system's suggested
            // rectangle keeps the window's size in device-independent pixels; WM_SIZE follows.
            const auto* suggested = reinterpret_cast<const RECT*>(l);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            setIcons(HIWORD(w));
            return 0;
        }
        case WM_SIZE:
            if (runtime_->controller.get()) {
                RECT bounds{};
                GetClientRect(window_, &bounds);
                runtime_->controller->put_Bounds(bounds);
            }
            return 0;
        case WM_MOVE:
            if (runtime_->controller.get())
                runtime_->controller->NotifyParentWindowPositionChanged();
            return 0;
        case WM_DESTROY:
            dispatcher_->abandonAll();  // the page is gone: its update check stops
            if (runtime_->controller.get())
                runtime_->controller->Close();
            if (looping_)
                PostQuitMessage(0);  // ends run(); a later message box keeps its own loop
            return 0;
        default:
            return DefWindowProcW(window_, message, w, l);
    }
}

}  // namespace dx
