// Painting of the splash window on the 1024 × 576 design canvas, and the drawing routines the
// panels share.
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "splash/gdiplus_include.h"
#include "splash/splash_window.h"

namespace dx::splash {

// Paints the whole window (WM_PAINT).
void paintSplashWindow(HWND window, SplashWindowState& state);
// Renders one frame of the whole canvas at width × height pixels into state.frame: the cached
// backdrop (rendered on first use and after a size change) with the mode's panel drawn over it.
// False when GDI+ cannot draw into the buffers.
bool renderSplashFrame(SplashWindowState& state, int width, int height);
// Copies state.frame to `target` at (0, 0) in one operation.
void presentSplashFrame(HDC target, const SplashWindowState& state);
// Owner-drawn buttons (WM_DRAWITEM).
void drawButton(const DRAWITEMSTRUCT& item, SplashWindowState& state);

void drawProgressPanel(Gdiplus::Graphics& canvas, SplashWindowState& state, float left,
                       float width);
void drawUpdatePanel(Gdiplus::Graphics& canvas, SplashWindowState& state, float left, float width);

void drawTextBox(Gdiplus::Graphics& canvas, const SplashWindowState& state, std::wstring_view text,
                 const Gdiplus::RectF& box, float emSize, uint32_t colour, bool bold,
                 Gdiplus::StringAlignment alignment);
void drawImageContained(Gdiplus::Graphics& canvas, Gdiplus::Image* image,
                        const Gdiplus::RectF& box);
void addRoundedRect(Gdiplus::GraphicsPath& path, const Gdiplus::RectF& box, float radius);

}  // namespace dx::splash
