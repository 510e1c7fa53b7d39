/*
 * Runs a splash window on the calling thread, from GDI+ startup to the end of its message loop.
 * runSplashWindow fills one SplashWindowState on its stack and passes its address through
 * CreateWindowExW; splashWindowProc stores that pointer in the window and hands it to the
 * painting, layout and timer code. In progress mode a repeating timer moves the bar along by
 * elapsed time, while an auto-close timer ends the run. Either timer can pick up a pending offer
 * and switch the window to update mode, which adds two buttons and stops both timers. Destroying
 * the window posts the quit message that ends the loop, and the GDI+ objects must be freed before
 * the session shuts GDI+ down.
 */
#include "splash/splash_window.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <utility>

#include "common/com_ptr.h"
#include "common/product_facts.h"
#include "splash/pending_update_slot.h"
#include "splash/splash_paint.h"

namespace dx::splash {
namespace {

// Adjacent literals are joined at compile time, so DX_GAME_TITLE has to expand to a string
// literal.
constexpr wchar_t kProgressTitle[] = L"Dorvex \u2014 " DX_GAME_TITLE;
constexpr wchar_t kUpdateHeading[] = L"Güncelleme Var";
// Counts the terminating null, so a title holds at most 179 characters.
constexpr size_t kTitleBufferChars = 180;

// Null until WM_NCCREATE has stored the pointer; the window procedure relies on this for messages
// that arrive earlier.
SplashWindowState* stateOf(HWND window) {
    return reinterpret_cast<SplashWindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Picks the monitor under the cursor, so the splash opens where the user is working. If the cursor
// position cannot be read, the point stays (0, 0), which lies on the primary monitor. The result
// leaves out the taskbar.
RECT cursorWorkArea() {
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// Starts GDI+ for one window run and shuts it down at its end.
class GdiplusSession {
  public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        // A failed startup has nothing to shut down, hence the check.
        if (ok_)
            Gdiplus::GdiplusShutdown(token_);
    }
    // A copy would hold the same token and shut GDI+ down a second time.
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const { return ok_; }

  private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

void openPatchPage(HWND window, SplashWindowState& state) {
    if (!state.updateMode)
        return;
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        window, L"open", state.offerAddress.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32; lower values are error codes. On success
    // the window has done its job, and destroying it ends the message loop.
    if (result > 32) {
        DestroyWindow(window);
        return;
    }
    // The offer stays, with the failure text under the buttons, so the user can try again.
    state.openFailed = true;
    InvalidateRect(window, nullptr, FALSE);
}

void onTimer(HWND window, SplashWindowState& state, UINT_PTR timer) {
    // An offer that arrived during the splash turns this window into it, on whichever timer
    // fires first, so the auto-close cannot win against a deposited offer.
    if (std::optional<UpdateOffer> offer = pendingUpdateSlot().takeOffer()) {
        state.offerLine = std::move(offer->versionLine);
        state.offerAddress = std::move(offer->pageAddress);
        state.updateMode = true;
        // The text and the flag are set first, because enterUpdateMode builds the window title
        // from offerLine. It also stops both timers, and the return keeps an auto-close tick that
        // found the offer from closing the window.
        enterUpdateMode(window, state);
        return;
    }
    if (timer == kAutoCloseTimer) {
        // KillTimer does not remove a WM_TIMER already in the queue, and a run that starts with an
        // offer still gets this timer when autoCloseMs is not 0. The check keeps such ticks from
        // closing the offer.
        if (!state.updateMode)
            DestroyWindow(window);
        return;
    }
    if (timer == kAnimationTimer)
        onAnimationTick(window, state);
}

}  // namespace

RECT splashWindowRect(const RECT& workArea, UINT dpi) {
    const int workWidth = workArea.right - workArea.left;
    const int workHeight = workArea.bottom - workArea.top;
    // MulDiv rounds to nearest and avoids overflow in the product. For a work area of 1920 × 1040
    // at 144 dpi, the size is 1536 × 864 and the corner is (192, 88). At 192 dpi, 2048 × 1152 is
    // clamped to 1920 × 1040 at (0, 0). Each side is clamped by itself, so the aspect ratio can
    // change.
    const int width = std::min(workWidth, MulDiv(kDesignWidth, static_cast<int>(dpi), 96));
    const int height = std::min(workHeight, MulDiv(kDesignHeight, static_cast<int>(dpi), 96));
    // Adding half the free space to the work area's own origin also works on monitors with
    // negative coordinates: from -1920 to 0 with width 1024, left is -1920 + 448 = -1472.
    const int left = workArea.left + (workArea.right - width - workArea.left) / 2;
    const int top = workArea.top + (workArea.bottom - height - workArea.top) / 2;
    return RECT{left, top, left + width, top + height};
}

// Returns null on any failure: a missing or empty resource, no stream, or data that GDI+ cannot
// decode. Resource memory belongs to the module, so there is no handle to release.
std::unique_ptr<Gdiplus::Bitmap> loadPngResource(HINSTANCE module, int id) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!resource)
        return nullptr;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (!bytes || size == 0)
        return nullptr;
    ComPtr<IStream> stream;
    *stream.out() = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream.get())
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> copy;
    {
        // The decoder reads from the stream while it is in use, so this bitmap lives in an inner
        // scope that ends before the stream is released.
        Gdiplus::Bitmap decoded(stream.get());
        if (decoded.GetLastStatus() == Gdiplus::Ok) {
            const auto width = static_cast<INT>(decoded.GetWidth());
            const auto height = static_cast<INT>(decoded.GetHeight());
            // Premultiplied pixels draw without a conversion on every paint.
            copy.reset(decoded.Clone(0, 0, width, height, PixelFormat32bppPARGB));
            // Clone can return an object that carries an error status, so a non-null pointer alone
            // does not prove success.
            if (copy && copy->GetLastStatus() != Gdiplus::Ok)
                copy.reset();
        }
    }
    return copy;
}

// Needs instance, fonts and a fallback fontFamily already set in the state. Each image loads
// independently and stays null if it fails; a font failure leaves the fallback family in place.
void loadSplashResources(SplashWindowState& state) {
    state.banner = loadPngResource(state.instance, kBannerResource);
    state.logo = loadPngResource(state.instance, kLogoResource);
    state.gameTitle = loadPngResource(state.instance, kGameTitleResource);
    for (int i = 0; i < 4; ++i)
        state.featureIcons[i] = loadPngResource(state.instance, kFirstFeatureIconResource + i);

    HRSRC resource = FindResourceW(state.instance, MAKEINTRESOURCEW(kFontResource), RT_RCDATA);
    if (!resource)
        return;
    HGLOBAL loaded = LoadResource(state.instance, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(state.instance, resource);
    if (!bytes || size == 0)
        return;
    // The resource's memory stays mapped for the module's lifetime, as the collection needs.
    if (state.fonts->AddMemoryFont(bytes, static_cast<INT>(size)) != Gdiplus::Ok)
        return;
    // GetFamilies fills an object supplied by the caller. This one ends with the function, so the
    // state keeps a heap clone, and the fallback is replaced only once that clone proves
    // available.
    Gdiplus::FontFamily family;
    INT found = 0;
    if (state.fonts->GetFamilies(1, &family, &found) == Gdiplus::Ok && found == 1) {
        std::unique_ptr<Gdiplus::FontFamily> copy(family.Clone());
        if (copy && copy->IsAvailable())
            state.fontFamily = std::move(copy);
    }
}

int runSplashWindow(HINSTANCE instance, std::optional<UpdateOffer> offer, unsigned autoCloseMs) {
    GdiplusSession gdiplus;
    if (!gdiplus.ok())
        return 1;

    {
        // The inner scope destroys the state, with its bitmaps, before the GdiplusSession declared
        // outside it shuts GDI+ down.
        SplashWindowState state;
        state.instance = instance;
        // Progress is measured from here, so time spent loading resources and rendering the first
        // frame counts towards it.
        state.startedAt = GetTickCount64();
        state.fonts = std::make_unique<Gdiplus::PrivateFontCollection>();
        state.fontFamily = std::make_unique<Gdiplus::FontFamily>(L"Segoe UI");
        if (offer) {
            state.offerLine = std::move(offer->versionLine);
            state.offerAddress = std::move(offer->pageAddress);
            state.updateMode = true;
            offer.reset();
        }
        loadSplashResources(state);

        // Must come before the work area is read and the window is created: both depend on the
        // thread's DPI awareness, and a window keeps the awareness it was created with. The
        // previous value is restored at the end; null means the switch failed and there is nothing
        // to restore.
        const DPI_AWARENESS_CONTEXT previousAwareness =
            SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = splashWindowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        if (RegisterClassExW(&windowClass)) {
            const RECT workArea = cursorWorkArea();
            const UINT systemDpi = GetDpiForSystem();
            RECT rect = splashWindowRect(workArea, systemDpi);
            HWND window = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_TOPMOST, kWindowClassName,
                                          kProgressTitle, WS_POPUP | WS_CLIPCHILDREN, rect.left,
                                          rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                          nullptr, nullptr, instance, &state);
            if (window) {
                // The window's DPI is known only once it exists, so it is created at the system
                // DPI and corrected here. With a system at 96 dpi and a monitor at 144, it grows
                // from 1024 × 576 to 1536 × 864 while still hidden.
                if (const UINT windowDpi = GetDpiForWindow(window);
                    windowDpi != 0 && windowDpi != systemDpi) {
                    rect = splashWindowRect(workArea, windowDpi);
                    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
                }
                // The first frame also renders the backdrop, the slowest paint of the run; doing
                // it before the window shows (and before its timers start) keeps an empty window
                // off the screen and leaves the whole 4.5 s to the visible splash.
                RECT client{};
                GetClientRect(window, &client);
                renderSplashFrame(state, std::max<int>(client.right - client.left, 1),
                                  std::max<int>(client.bottom - client.top, 1));
                if (state.updateMode) {
                    enterUpdateMode(window, state);
                } else {
                    layoutSplashWindow(window, state);
                    SetTimer(window, kAnimationTimer, kAnimationTickMs, nullptr);
                }
                // With 0 the window stays until something closes it. If the timer cannot be
                // created, a posted WM_CLOSE ends the run from the message loop, so the window
                // does not stay up without limit.
                if (autoCloseMs != 0 && !SetTimer(window, kAutoCloseTimer, autoCloseMs, nullptr))
                    PostMessageW(window, WM_CLOSE, 0, 0);
                // Shows the window without taking keyboard focus from the program in use.
                ShowWindow(window, SW_SHOWNOACTIVATE);

                MSG message;
                // Stops on WM_QUIT, which returns 0, and on an error, which returns -1.
                while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                    // IsDialogMessageW gives the buttons Tab navigation and turns Esc into
                    // WM_COMMAND with IDCANCEL. The IsWindow test covers messages still queued
                    // after the window is destroyed.
                    if (IsWindow(window) && IsDialogMessageW(window, &message))
                        continue;
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            // Without this, registering the same class name in a later run of the process would
            // fail.
            UnregisterClassW(kWindowClassName, instance);
        }
        if (previousAwareness)
            SetThreadDpiAwarenessContext(previousAwareness);
        // Font family before its collection; everything GDI+ before GDI+ shuts down.
        state.fontFamily.reset();
        state.fonts.reset();
    }
    return 0;
}

LRESULT CALLBACK splashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* state = static_cast<SplashWindowState*>(create->lpCreateParams);
        // Stored in the first message that carries the creation parameter, so the messages that
        // follow during creation can already find the state.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        if (state)
            state->shownProgress = kInitialShownProgress;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    SplashWindowState* state = stateOf(window);
    if (!state)
        return DefWindowProcW(window, message, wParam, lParam);

    // No exception may leave the window procedure: painting and text building allocate.
    try {
        switch (message) {
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            case WM_SIZE:
                layoutSplashWindow(window, *state);
                return 0;
            case WM_PAINT:
                paintSplashWindow(window, *state);
                return 0;
            case WM_ERASEBKGND:
                return 1;  // the paint covers every pixel
            case WM_DRAWITEM:
                drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), *state);
                return 1;
            case WM_NCHITTEST: {
                // The whole window outside the buttons drags it.
                const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
                // The buttons are child windows with hit tests of their own, so this answer does
                // not affect their clicks.
                return hit == HTCLIENT ? HTCAPTION : hit;
            }
            case WM_KEYDOWN:
                if (wParam == VK_ESCAPE) {
                    DestroyWindow(window);
                    return 0;
                }
                break;
            case WM_CLOSE:
                DestroyWindow(window);
                return 0;
            case WM_COMMAND:
                // IDCANCEL is both the ID of the second button and the command that Esc produces,
                // so the two share one path.
                if (LOWORD(wParam) == IDCANCEL)
                    DestroyWindow(window);
                else if (LOWORD(wParam) == kOpenButtonId)
                    openPatchPage(window, *state);
                return 0;
            case WM_TIMER:
                onTimer(window, *state, wParam);
                return 0;
            case WM_DPICHANGED: {
                // Resizing to the rectangle Windows suggests sends WM_SIZE, which lays out the
                // buttons and rounded corners again for the new size.
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            default:
                break;
        }
    } catch (...) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void layoutSplashWindow(HWND window, SplashWindowState& state) {
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // Design coordinates are scaled separately per axis, which keeps the row in place when
    // clamping has changed the aspect ratio. For a 1536 × 864 client area, rowTop is 610.5 rounded
    // to 611, rowHeight is 54, and the first button starts at 66 with width 252.
    const int rowTop = MulDiv(407, height, kDesignHeight);
    const int rowHeight = MulDiv(36, height, kDesignHeight);
    // WM_SIZE also arrives in progress mode and during creation, when there are no buttons yet.
    if (state.openButton)
        MoveWindow(state.openButton, MulDiv(44, width, kDesignWidth), rowTop,
                   MulDiv(168, width, kDesignWidth), rowHeight, TRUE);
    if (state.laterButton)
        MoveWindow(state.laterButton, MulDiv(224, width, kDesignWidth), rowTop,
                   MulDiv(118, width, kDesignWidth), rowHeight, TRUE);
    // The system owns the region once it is set.
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, MulDiv(16, width, kDesignWidth),
                                     MulDiv(16, height, kDesignHeight));
    // A region the window did not accept still belongs to this code and must be deleted.
    // CreateRoundRectRgn leaves out its right and bottom edges, hence the extra pixel in each
    // dimension.
    if (region && !SetWindowRgn(window, region, TRUE))
        DeleteObject(region);
}

void onAnimationTick(HWND window, SplashWindowState& state) {
    state.animationCounter += kAnimationCounterStep;
    // The phase and the target come from the clock, not from a tick count, so late or merged timer
    // messages do not slow the progress. The shown value moves from its previous value towards
    // that target.
    const float t = elapsedFraction(GetTickCount64() - state.startedAt);
    state.phase = phaseAt(t);
    state.shownProgress = advanceShownProgress(state.shownProgress, targetProgress(t));
    InvalidateRect(window, nullptr, FALSE);
}

// Expects offerLine and updateMode to be set by the caller. It serves both a run that starts with
// an offer and a switch during the splash.
void enterUpdateMode(HWND window, SplashWindowState& state) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    // Created with zero size; layoutSplashWindow below gives both buttons their place.
    // BS_OWNERDRAW makes them send WM_DRAWITEM, which ends up in drawButton.
    state.openButton =
        CreateWindowExW(0, L"BUTTON", L"Yama sayfasını aç", style, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(kOpenButtonId), state.instance, nullptr);
    state.laterButton = CreateWindowExW(0, L"BUTTON", L"Daha sonra", style, 0, 0, 0, 0, window,
                                        reinterpret_cast<HMENU>(IDCANCEL), state.instance, nullptr);
    std::wstring title = std::wstring(L"Dorvex \u2014 ") + kUpdateHeading + L". " + state.offerLine;
    if (title.size() > kTitleBufferChars - 1)
        title.resize(kTitleBufferChars - 1);
    SetWindowTextW(window, title.c_str());
    // In a run that starts with an offer these timers do not exist yet; KillTimer then just fails,
    // and the result is ignored.
    KillTimer(window, kAnimationTimer);
    KillTimer(window, kAutoCloseTimer);
    layoutSplashWindow(window, state);
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace dx::splash
