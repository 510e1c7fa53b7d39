// The splash window: one window run in progress mode (the timed activation steps) or update mode
// (the offer), its window procedure, geometry and mode switch.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "splash/gdiplus_include.h"
#include "splash/progress_law.h"
#include "splash/update_offer.h"

namespace dx::splash {

inline constexpr wchar_t kWindowClassName[] = L"DorvexStartup";
inline constexpr int kDesignWidth = 1024;
inline constexpr int kDesignHeight = 576;
inline constexpr UINT_PTR kAnimationTimer = 1;
inline constexpr UINT_PTR kAutoCloseTimer = 2;
inline constexpr int kOpenButtonId = 101;

// Resource numbers of the embedded artwork and font (all RT_RCDATA).
enum ResourceId : int {
    kBannerResource = 201,
    kLogoResource = 202,
    kGameTitleResource = 203,
    kFontResource = 204,
    kFontLicenceResource = 205,
    kFirstFeatureIconResource = 210,  // 210..213
};

// State of one window run. It lives in runSplashWindow's frame; the window reaches it through
// GWLP_USERDATA. GDI+ objects here are freed before GDI+ shuts down.
struct SplashWindowState {
    HINSTANCE instance = nullptr;
    HWND openButton = nullptr;
    HWND laterButton = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> banner;
    std::unique_ptr<Gdiplus::Bitmap> logo;
    std::unique_ptr<Gdiplus::Bitmap> gameTitle;
    std::array<std::unique_ptr<Gdiplus::Bitmap>, 4> featureIcons;
    std::unique_ptr<Gdiplus::PrivateFontCollection> fonts;
    std::unique_ptr<Gdiplus::FontFamily> fontFamily;
    std::wstring offerLine;
    std::wstring offerAddress;
    bool updateMode = false;
    bool openFailed = false;
    SplashPhase phase = SplashPhase::Verifying;
    uint64_t startedAt = 0;
    float shownProgress = 0.0f;
    int animationCounter = 0;

    // Paint buffers, in 32-bit premultiplied BGRA rows, top-down. The backdrop holds the layers
    // that no frame changes (background, header, title, footer, border) at the client size of
    // the last paint and is rebuilt when that size changes; the frame is the backdrop with the
    // panel of the current frame drawn over it.
    std::vector<uint32_t> backdrop;
    std::vector<uint32_t> frame;
    int bufferWidth = 0;
    int bufferHeight = 0;
};

// One window run: shows the window (progress mode, or update mode when an offer is given) and
// returns when it is gone. autoCloseMs 0 means no auto-close. Returns 1 when GDI+ cannot start,
// else 0.
int runSplashWindow(HINSTANCE instance, std::optional<UpdateOffer> offer, unsigned autoCloseMs);

// The window rectangle for a monitor work area and a DPI: the design size scaled by dpi/96,
// clamped to the work area in each dimension, centred in it.
RECT splashWindowRect(const RECT& workArea, UINT dpi);

LRESULT CALLBACK splashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void layoutSplashWindow(HWND window, SplashWindowState& state);
void onAnimationTick(HWND window, SplashWindowState& state);
void enterUpdateMode(HWND window, SplashWindowState& state);

// The resources as images and font, as a window run loads them.
std::unique_ptr<Gdiplus::Bitmap> loadPngResource(HINSTANCE module, int id);
void loadSplashResources(SplashWindowState& state);

}  // namespace dx::splash
