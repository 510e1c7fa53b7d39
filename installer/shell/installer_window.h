// The installer's window itself: a frameless popup of 1200 × 700 device-independent pixels on the
// monitor the player started the program on, scaled by that monitor's DPI, clamped to its work
// area and centred in it, background #0D0F14, titled "Dorvex - " + the profile's title. It keeps
// its icons drawn for its DPI, follows a change of DPI, and runs the thread's message loop; every
// other message goes to its owner.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "installer/platform/errors.h"

namespace dx {

inline constexpr COLORREF kWindowBackground = RGB(13, 15, 20);
inline constexpr wchar_t kInstallerWindowClass[] = L"DorvexInstaller";

class InstallerWindow {
  public:
    // The owner's answer to a message of the window; none: the window's own (the system's
    // default, or its handling of a DPI change).
    using Owner = std::function<std::optional<LRESULT>(UINT message, WPARAM w, LPARAM l)>;

    // Creates the window, hidden, its messages going to `owner` from the first one on.
    static Result<std::unique_ptr<InstallerWindow>> create(const std::string& title, Owner owner);
    ~InstallerWindow();
    InstallerWindow(const InstallerWindow&) = delete;
    InstallerWindow& operator=(const InstallerWindow&) = delete;

    HWND handle() const { return window_; }
    bool exists() const { return window_ != nullptr && IsWindow(window_); }

    // Runs the thread's message loop until the window is destroyed; nothing when the window is
    // gone already, since then nothing would ever end the loop.
    Status runLoop();
    // Destroys the window when it still exists.
    void destroy();
    // Starts moving the window with the mouse, its button held (a press in the page's top strip).
    void startDrag();

  private:
    explicit InstallerWindow(Owner owner);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    // Sets the window's big and small icons at `dpi`, destroying the ones they replace.
    void setIcons(UINT dpi);

    Owner owner_;
    HWND window_ = nullptr;
    HICON bigIcon_ = nullptr;  // the window's own icons at its DPI
    HICON smallIcon_ = nullptr;
    bool looping_ = false;  // runLoop() is in its message loop
};

// The window's rectangle on a monitor of `dpi` whose work area is `workArea`: 1200 × 700 scaled by
// dpi/96, each side clamped to the work area, centred in it.
RECT installerWindowRect(const RECT& workArea, UINT dpi);

// The window's rectangle: `width` × `height` centred in `workArea`.
RECT centredWindowRect(const RECT& workArea, int width, int height);

}  // namespace dx
