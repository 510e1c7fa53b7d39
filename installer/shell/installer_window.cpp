#include "installer/shell/installer_window.h"

#include <algorithm>

#include "common/program_resource_ids.h"
#include "common/utf.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 700;

// The program's icon at `size` pixels, scaled from the nearest image of its icon group.
HICON programIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                         MAKEINTRESOURCEW(DX_PROGRAM_ICON), IMAGE_ICON, size, size,
                                         LR_DEFAULTCOLOR));
}

}  // namespace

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

InstallerWindow::InstallerWindow(Owner owner) : owner_(std::move(owner)) {}

Result<std::unique_ptr<InstallerWindow>> InstallerWindow::create(const std::string& title,
                                                                 Owner owner) {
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
        definition.hbrBackground = CreateSolidBrush(kWindowBackground);  // lives with the class
        definition.lpszClassName = kInstallerWindowClass;
        return RegisterClassExW(&definition);
    }();
    if (windowClass == 0)
        return fail(lastSystemError("RegisterClassEx", ""));

    std::unique_ptr<InstallerWindow> created(new InstallerWindow(std::move(owner)));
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
    const HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, kInstallerWindowClass, toWide("Dorvex - " + title).c_str(),
                        WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, place.left,
                        place.top, place.right - place.left, place.bottom - place.top, nullptr,
                        nullptr, instance, created.get());
    if (window == nullptr)
        return fail(lastSystemError("CreateWindowEx", ""));
    // The monitor's own DPI, when it is not the system's.
    const UINT dpi = GetDpiForWindow(window);
    if (dpi != 0 && dpi != systemDpi) {
        place = installerWindowRect(workArea, dpi);
        SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    created->setIcons(dpi != 0 ? dpi : systemDpi);
    return created;
}

InstallerWindow::~InstallerWindow() {
    destroy();
    for (HICON icon : {bigIcon_, smallIcon_})
        if (icon != nullptr)
            DestroyIcon(icon);
}

void InstallerWindow::setIcons(UINT dpi) {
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

Status InstallerWindow::runLoop() {
    if (!exists())
        return {};
    looping_ = true;
    MSG message;
    BOOL got;
    // The window's destruction posts the quit message that ends the loop; taking that message
    // here keeps it from closing a later message box.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return fail(lastSystemError("GetMessage", ""));
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    looping_ = false;
    return {};
}

void InstallerWindow::destroy() {
    if (exists())
        DestroyWindow(window_);
}

void InstallerWindow::startDrag() {
    // The system moves the window while the button is held.
    ReleaseCapture();
    PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK InstallerWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* creating = static_cast<InstallerWindow*>(create->lpCreateParams);
        creating->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
    }
    auto* kept = reinterpret_cast<InstallerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (kept == nullptr)
        return DefWindowProcW(window, message, w, l);
    try {
        return kept->handle(message, w, l);
    } catch (...) {
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT InstallerWindow::handle(UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DPICHANGED) {
        // Moved to a monitor of another DPI, or its scale changed: the system's suggested
        // rectangle keeps the window's size in device-independent pixels; WM_SIZE follows.
        const auto* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        setIcons(HIWORD(w));
        return 0;
    }
    const std::optional<LRESULT> answer = owner_(message, w, l);
    if (message == WM_DESTROY && looping_)
        PostQuitMessage(0);  // ends runLoop(); a later message box keeps its own loop
    return answer ? *answer : DefWindowProcW(window_, message, w, l);
}

}  // namespace dx
