/*
 * Draws the splash in 1024 × 576 design units scaled to the client area, with GDI+ already
 * running. A paint request goes through paintSplashWindow to renderSplashFrame, which composes the
 * picture in two layers: a backdrop kept in the window state until the size changes, and the
 * progress or update panel drawn over a fresh copy of it. presentSplashFrame then copies the
 * finished pixels to the window. Buttons take a separate path: drawButton paints them straight
 * into the device context of the draw request, in pixels rather than design units.
 */
#include "splash/splash_paint.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "common/product_facts.h"

namespace dx::splash {
namespace {

using Gdiplus::Color;
using Gdiplus::PointF;
using Gdiplus::RectF;

constexpr float kWidth = kDesignWidth;
constexpr float kHeight = kDesignHeight;

// Colours are written 0xAARRGGBB; an alpha of FF is opaque.
constexpr uint32_t kTextWhite = 0xFFF5F5F7;
constexpr uint32_t kTextGrey = 0xFFA0A7AD;
constexpr uint32_t kRed = 0xFFFF1838;

// The accent's red, green and blue with another alpha.
Color withAlpha(uint32_t colour, BYTE alpha) {
    // The casts keep the low byte after each shift: 0xFFFF1838 gives red FF, green 18 and blue 38.
    return Color(alpha, static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 8),
                 static_cast<BYTE>(colour));
}

// A horizontal gradient over [x0, x1] with preset colour stops. TileFlipX keeps the pixels at
// the far edge from wrapping round to the first colour.
void fillGradient(Gdiplus::Graphics& canvas, const RectF& area, PointF from, PointF to,
                  const Color* colours, const float* positions, int count) {
    // The line between the two points sets the direction. The two end colours given here are
    // replaced by the preset stops, whose positions must begin at 0 and end at 1.
    Gdiplus::LinearGradientBrush brush(from, to, colours[0], colours[count - 1]);
    brush.SetInterpolationColors(colours, positions, count);
    brush.SetWrapMode(Gdiplus::WrapModeTileFlipX);
    canvas.FillRectangle(&brush, area);
}

void drawBackground(Gdiplus::Graphics& canvas, Gdiplus::Bitmap& banner) {
    const float imageWidth = static_cast<float>(banner.GetWidth());
    const float imageHeight = static_cast<float>(banner.GetHeight());
    // The larger ratio makes the image cover the whole canvas, with the excess cut off. A 1920 ×
    // 1200 banner gets max(0.48, 0.533), is drawn 1024 × 640 and loses 32 units at the top and at
    // the bottom.
    const float s = std::max(kHeight / imageHeight, kWidth / imageWidth);
    const float drawnWidth = imageWidth * s;
    const float drawnHeight = imageHeight * s;
    // The offsets are zero or negative. Of any excess width 22 percent is cut on the left and the
    // rest on the right, which keeps more of the banner's left side.
    canvas.DrawImage(&banner, RectF((kWidth - drawnWidth) * 0.22f, (kHeight - drawnHeight) * 0.5f,
                                    drawnWidth, drawnHeight));

    const RectF all(0, 0, kWidth, kHeight);
    // The backdrop's base colour with falling alpha: nearly opaque on the left, where the panel's
    // text stands, and clear at the right edge.
    const Color across[] = {Color(0xF707090B), Color(0xE607090B), Color(0x9407090B),
                            Color(0x1F07090B), Color(0x0007090B)};
    const float acrossAt[] = {0.0f, 0.34f, 0.54f, 0.76f, 1.0f};
    fillGradient(canvas, all, PointF(0, 0), PointF(kWidth, 0), across, acrossAt, 5);
    // Leaves the upper 40 percent untouched, then darkens towards the foot so that the footer text
    // stands out.
    const Color down[] = {Color(0x0007090B), Color(0x0007090B), Color(0x4007090B),
                          Color(0xD907090B), Color(0xFA07090B)};
    const float downAt[] = {0.0f, 0.40f, 0.62f, 0.82f, 1.0f};
    fillGradient(canvas, all, PointF(0, 0), PointF(0, kHeight), down, downAt, 5);
}

struct FeatureColumn {
    const wchar_t* title;
    const wchar_t* subtitle;
};
// drawFooter pairs entry k with featureIcons[k] and loops over four, so the order and number of
// entries must stay in step with the icons.
constexpr FeatureColumn kFeatureColumns[] = {
    {L"Güvenli Kurulum", L"Orijinal dosyalar korunur"},
    {L"Kolay Yönetim", L"Otomatik entegrasyon"},
    {L"Türkçe Çeviri", L"Menüler ve diyaloglar"},
    {L"İstediğinde Kaldır", L"Tek tıkla geri al"},
};

void drawFooter(Gdiplus::Graphics& canvas, SplashWindowState& state) {
    Gdiplus::Pen line(Color(0x1CFFFFFF), 1.0f);
    canvas.DrawLine(&line, 44.0f, 504.0f, 980.0f, 504.0f);
    for (int k = 0; k < 4; ++k) {
        // Columns start at 44, 278, 512 and 746. The last text box ends at 746 + 46 + 182 = 974,
        // inside the rule that ends at 980.
        const float x = 44.0f + 234.0f * static_cast<float>(k);
        if (k > 0)
            canvas.DrawLine(&line, x, 522.0f, x, 552.0f);
        // A missing icon leaves its place empty; the text does not move.
        if (state.featureIcons[k])
            canvas.DrawImage(state.featureIcons[k].get(), RectF(x + 16, 525, 22, 22));
        drawTextBox(canvas, state, kFeatureColumns[k].title, RectF(x + 46, 520, 182, 18), 12,
                    0xFFF5F8FA, true, Gdiplus::StringAlignmentNear);
        drawTextBox(canvas, state, kFeatureColumns[k].subtitle, RectF(x + 46, 538, 182, 16), 11,
                    0xFF9EA9B3, false, Gdiplus::StringAlignmentNear);
    }
}

void fillEllipse(Gdiplus::Graphics& canvas, uint32_t colour, const RectF& box) {
    Gdiplus::SolidBrush brush{Color(colour)};
    canvas.FillEllipse(&brush, box);
}

void drawEllipse(Gdiplus::Graphics& canvas, Color colour, float penWidth, const RectF& box) {
    Gdiplus::Pen pen(colour, penWidth);
    canvas.DrawEllipse(&pen, box);
}

}  // namespace

void drawTextBox(Gdiplus::Graphics& canvas, const SplashWindowState& state, std::wstring_view text,
                 const RectF& box, float emSize, uint32_t colour, bool bold,
                 Gdiplus::StringAlignment alignment) {
    // UnitPixel ties the size to the canvas transform and not to the screen's DPI: design units
    // under prepareCanvas, plain pixels in drawButton.
    Gdiplus::Font font(state.fontFamily.get(), emSize,
                       bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular,
                       Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Color(colour)};
    Gdiplus::StringFormat format(0);
    format.SetAlignment(alignment);
    // Line alignment is the vertical one, so callers place text by choosing a box around its
    // middle line.
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    // The length is passed explicitly because a string_view need not end in a zero.
    canvas.DrawString(text.data(), static_cast<INT>(text.size()), &font, box, &format, &brush);
}

void drawImageContained(Gdiplus::Graphics& canvas, Gdiplus::Image* image, const RectF& box) {
    if (!image)
        return;
    const float imageWidth = static_cast<float>(image->GetWidth());
    const float imageHeight = static_cast<float>(image->GetHeight());
    // Keeps the divisions below from dividing by zero for an image that reports no size.
    if (imageWidth <= 0 || imageHeight <= 0)
        return;
    // The smaller ratio keeps the whole image inside the box, the opposite of drawBackground. A
    // 400 × 100 image in the 108 × 38 logo box gets 0.27 and is drawn 108 × 27, with 5.5 units
    // free above and below.
    const float s = std::min(box.Height / imageHeight, box.Width / imageWidth);
    const float width = imageWidth * s;
    const float height = imageHeight * s;
    canvas.DrawImage(image, RectF(box.X + (box.Width - width) / 2,
                                  box.Y + (box.Height - height) / 2, width, height));
}

// Adds four quarter circles clockwise from the top left; GDI+ joins consecutive arcs with straight
// lines and CloseFigure adds the left side. The diameter must not exceed the box's width or
// height, or the arcs overlap.
void addRoundedRect(Gdiplus::GraphicsPath& path, const RectF& box, float radius) {
    const float d = 2 * radius;
    path.AddArc(box.X, box.Y, d, d, 180, 90);
    path.AddArc(box.X + box.Width - d, box.Y, d, d, 270, 90);
    path.AddArc(box.X + box.Width - d, box.Y + box.Height - d, d, d, 0, 90);
    path.AddArc(box.X, box.Y + box.Height - d, d, d, 90, 90);
    path.CloseFigure();
}

// Draws at left edge `a` over width `b`. It reads the phase, shown value and counter but does not
// advance them, so repainting the same state gives the same picture.
void drawProgressPanel(Gdiplus::Graphics& canvas, SplashWindowState& state, float a, float b) {
    const SplashPhase phase = state.phase;
    const uint32_t accent = accentColour(phase);

    fillEllipse(canvas, accent, RectF(a, 339, 8, 8));
    if (phase != SplashPhase::Active) {
        const float f = pulseFraction(state.animationCounter);
        // The ring grows from 10.5 to 12 units while its alpha goes from 25 to 70. It shares the
        // dot's centre at (a + 4, 343), and in Active the dot stands alone.
        const float d = 10.5f + 1.5f * f;
        drawEllipse(canvas, withAlpha(accent, static_cast<BYTE>(25 + 45 * f)), 2.0f,
                    RectF(a + 4 - d / 2, 343 - d / 2, d, d));
    }
    drawTextBox(canvas, state, phaseStatusText(phase), RectF(a + 16, 334, b - 80, 20), 13,
                kTextWhite, true, Gdiplus::StringAlignmentNear);
    // shownPercent stays within 0 to 100, so the longest text, "100%", needs five of the eight
    // characters.
    wchar_t percent[8];
    std::swprintf(percent, 8, L"%d%%", shownPercent(state.shownProgress));
    drawTextBox(canvas, state, percent, RectF(a + b - 60, 334, 60, 20), 14, kRed, true,
                Gdiplus::StringAlignmentFar);

    // Track.
    {
        Gdiplus::GraphicsPath track;
        // A radius of 3.5 in a height of 7.5 makes the ends almost half circles.
        addRoundedRect(track, RectF(a, 362, b, 7.5f), 3.5f);
        Gdiplus::SolidBrush fill{Color(0xFF12181E)};
        canvas.FillPath(&fill, &track);
        Gdiplus::Pen outline(Color(0x19FFFFFF), 1.0f);
        canvas.DrawPath(&outline, &track);
    }
    // Fill, with the light sweep clipped to it.
    const float u = fillWidth(state.shownProgress, b);
    {
        Gdiplus::GraphicsPath bar;
        addRoundedRect(bar, RectF(a, 362, u, 7.5f), 3.5f);
        // Only the red part follows the accent: the fill starts from FF0D1E in the working phases
        // and from 750D1E under the green accent of Active.
        const Color start(0x9B, static_cast<BYTE>(accent >> 16), 0x0D, 0x1E);
        Gdiplus::LinearGradientBrush fill(PointF(a, 362), PointF(a + u, 362), start, Color(accent));
        fill.SetWrapMode(Gdiplus::WrapModeTileFlipX);
        canvas.FillPath(&fill, &bar);
        // A wide pen at low alpha puts a soft glow around the bar's edge.
        Gdiplus::Pen outline(withAlpha(accent, 0x46), 3.0f);
        canvas.DrawPath(&outline, &bar);

        if (sweepVisible(u)) {
            canvas.SetClip(&bar);
            const float x0 = sweepLeft(state.animationCounter, u, a);
            const Color light[] = {Color(0x00FFFFFF), Color(0xD2FFFFFF), Color(0x00FFFFFF)};
            const float lightAt[] = {0.0f, 0.5f, 1.0f};
            // The gradient and the rectangle below must both span 75 units, the width sweepLeft
            // allows for when it moves the band in and out of the fill.
            Gdiplus::LinearGradientBrush sweep(PointF(x0, 362), PointF(x0 + 75, 362), light[0],
                                               light[2]);
            sweep.SetInterpolationColors(light, lightAt, 3);
            canvas.FillRectangle(&sweep, RectF(x0, 362, 75, 7.5f));
            // Without this the step list drawn next would be clipped to the bar and disappear.
            canvas.ResetClip();
        }
    }

    // Step list.
    const float column = b / 4;
    // With b = 472 a column is 118 units wide. The label box ends at 24 + 92 = 116, short of the
    // next ring.
    for (int i = 0; i < 4; ++i) {
        const float x = a + column * static_cast<float>(i);
        const RectF ring(x, 388, 17, 17);
        uint32_t labelColour = kTextGrey;
        bool labelBold = false;
        switch (stepState(phase, i)) {
            case StepState::Done: {
                fillEllipse(canvas, kRed, ring);
                Gdiplus::Pen check(Color(0xFFFFFFFF), 1.8f);
                // The points lie around the ring's centre at (x + 8.5, 396.5), so moving the ring
                // means moving the tick as well.
                const PointF points[] = {PointF(x + 4.5f, 396.5f), PointF(x + 7.5f, 399.5f),
                                         PointF(x + 12.5f, 393.5f)};
                canvas.DrawLines(&check, points, 3);
                labelColour = kTextWhite;
                break;
            }
            case StepState::ActiveStep:
                drawEllipse(canvas, Color(kRed), 1.8f, ring);
                // A 5-unit dot at x + 6 and 394 has the same centre as the 17-unit ring.
                fillEllipse(canvas, kRed, RectF(x + 6, 394, 5, 5));
                labelColour = kRed;
                labelBold = true;
                break;
            case StepState::Waiting: {
                drawEllipse(canvas, Color(0xFF2D353D), 1.2f, ring);
                wchar_t number[4];
                // Steps count from 0 in the code and from 1 on screen.
                std::swprintf(number, 4, L"%d", i + 1);
                drawTextBox(canvas, state, number, ring, 9, kTextGrey, true,
                            Gdiplus::StringAlignmentCenter);
                break;
            }
        }
        drawTextBox(canvas, state, stepLabel(i), RectF(x + 24, 387, 92, 19), 11, labelColour,
                    labelBold, Gdiplus::StringAlignmentNear);
    }
}

// Shows the prepared offer line and draws no buttons itself; those are painted by drawButton.
void drawUpdatePanel(Gdiplus::Graphics& canvas, SplashWindowState& state, float a, float b) {
    fillEllipse(canvas, kRed, RectF(a, 339, 8, 8));
    drawTextBox(canvas, state, L"Güncelleme Var", RectF(a + 16, 329, b - 16, 28), 18, kTextWhite,
                true, Gdiplus::StringAlignmentNear);
    drawTextBox(canvas, state, state.offerLine, RectF(a + 16, 362, b - 16, 22), 13, kTextGrey,
                false, Gdiplus::StringAlignmentNear);
    Gdiplus::Pen line(Color(0xFF293035), 1.0f);
    canvas.DrawLine(&line, a, 391.0f, a + b, 391.0f);
    // Appears while openFailed is set. Its box ends at 449 + 24 = 473, the lower limit of the area
    // the backdrop leaves free for the panel.
    if (state.openFailed)
        drawTextBox(canvas, state, L"Yama sayfası açılamadı. Tekrar deneyebilirsiniz.",
                    RectF(a, 449, b, 24), 13, kTextWhite, false, Gdiplus::StringAlignmentNear);
}

namespace {

// A canvas on `target` that maps the 1024 × 576 design units onto width × height pixels.
void prepareCanvas(Gdiplus::Graphics& canvas, int width, int height) {
    // The axes scale separately: 1280 × 720 gives 1.25 for both, while a client area of another
    // shape stretches the picture.
    canvas.ScaleTransform(static_cast<float>(width) / kWidth, static_cast<float>(height) / kHeight);
    canvas.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    canvas.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    canvas.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
}

// Everything but the middle panel. None of it overlaps the panel (44..516 × 329..473), so drawing
// it first gives the same picture as the back-to-front order background, header, title, panel,
// footer, border.
void drawBackdrop(Gdiplus::Graphics& canvas, SplashWindowState& state) {
    // The opaque fill gives every pixel an alpha of FF, which renderSplashFrame's choice of pixel
    // format rests on. It is also what shows when there is no banner.
    canvas.Clear(Color(0xFF07090B));
    if (state.banner)
        drawBackground(canvas, *state.banner);

    // A missing logo is skipped inside the call, whereas a missing title image is replaced by text
    // below.
    drawImageContained(canvas, state.logo.get(), RectF(44, 24, 108, 38));
    drawTextBox(canvas, state, L"+ 41.0082° N / 28.9784° E", RectF(720, 36, 260, 20), 9, kTextGrey,
                false, Gdiplus::StringAlignmentFar);

    if (state.gameTitle)
        drawImageContained(canvas, state.gameTitle.get(), RectF(47, 159, 414, 138));
    else
        drawTextBox(canvas, state, dx::product::kGameTitle.data(), RectF(44, 184, 420, 60), 32,
                    kTextWhite, true, Gdiplus::StringAlignmentCenter);

    drawFooter(canvas, state);

    Gdiplus::Pen border(Color(0x18FFFFFF), 1.0f);
    // The right and bottom edges lie at 1023 and 575, so the one-unit line stays on the canvas.
    canvas.DrawRectangle(&border, 0.0f, 0.0f, 1023.0f, 575.0f);
}

}  // namespace

// Width and height must be positive. False means GDI+ could not set up a canvas, and the frame
// must then not be presented.
bool renderSplashFrame(SplashWindowState& state, int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const INT stride = width * 4;
    // The backdrop is rebuilt when the size changes, not when its contents do: an image replaced
    // after the first frame shows up only once bufferWidth or another of these values is reset.
    if (state.bufferWidth != width || state.bufferHeight != height ||
        state.backdrop.size() != pixels) {
        state.backdrop.assign(pixels, 0);
        state.frame.assign(pixels, 0);
        state.bufferWidth = width;
        state.bufferHeight = height;
        // Every pixel is opaque, so premultiplied and straight ARGB hold the same values; the
        // premultiplied form is the one GDI+ draws into without conversion.
        Gdiplus::Bitmap backdrop(width, height, stride, PixelFormat32bppPARGB,
                                 reinterpret_cast<BYTE*>(state.backdrop.data()));
        Gdiplus::Graphics canvas(&backdrop);
        if (canvas.GetLastStatus() != Gdiplus::Ok) {
            // Marks the buffers as unusable; otherwise the next call would find matching sizes and
            // take the blank backdrop for a finished one.
            state.bufferWidth = 0;
            return false;
        }
        prepareCanvas(canvas, width, height);
        drawBackdrop(canvas, state);
    }
    // Copying the whole backdrop also wipes the previous panel, so the moving sweep and changing
    // text leave no traces.
    std::copy(state.backdrop.begin(), state.backdrop.end(), state.frame.begin());
    // The bitmap draws directly into state.frame without a copy of its own, so the vector must not
    // be resized while the bitmap exists.
    Gdiplus::Bitmap frame(width, height, stride, PixelFormat32bppPARGB,
                          reinterpret_cast<BYTE*>(state.frame.data()));
    Gdiplus::Graphics canvas(&frame);
    if (canvas.GetLastStatus() != Gdiplus::Ok)
        return false;
    prepareCanvas(canvas, width, height);
    // Both panels get the same strip, from 44 to 44 + 472 = 516.
    if (state.updateMode)
        drawUpdatePanel(canvas, state, 44, 472);
    else
        drawProgressPanel(canvas, state, 44, 472);
    return true;
}

void presentSplashFrame(HDC target, const SplashWindowState& state) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = state.bufferWidth;
    info.bmiHeader.biHeight = -state.bufferHeight;  // rows top-down, as GDI+ wrote them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // With 32 bits and BI_RGB, GDI ignores the fourth byte, so the alpha left by GDI+ has no
    // effect.
    info.bmiHeader.biCompression = BI_RGB;
    // Copies pixel for pixel without scaling, which fits because the frame was rendered at the
    // client area's size.
    SetDIBitsToDevice(
        target, 0, 0, static_cast<DWORD>(state.bufferWidth), static_cast<DWORD>(state.bufferHeight),
        0, 0, 0, static_cast<UINT>(state.bufferHeight), state.frame.data(), &info, DIB_RGB_COLORS);
}

void paintSplashWindow(HWND window, SplashWindowState& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    // A minimised window has an empty client area; at least one pixel keeps the buffers and scale
    // factors from being zero.
    const int width = std::max<int>(client.right - client.left, 1);
    const int height = std::max<int>(client.bottom - client.top, 1);
    // Everything is drawn off screen and copied in one operation: no flicker at 25 frames a
    // second.
    if (renderSplashFrame(state, width, height))
        presentSplashFrame(dc, state);
    // Reached even when rendering failed: BeginPaint needs its matching EndPaint, and the window
    // then keeps its old content until the next paint.
    EndPaint(window, &paint);
}

// Draws from (0, 0), taking the item rectangle to start at the control's own corner. The whole
// face is repainted, so the pressed and focus states need no undoing.
void drawButton(const DRAWITEMSTRUCT& item, SplashWindowState& state) {
    Gdiplus::Graphics canvas(item.hDC);
    canvas.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    canvas.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const float w = static_cast<float>(item.rcItem.right - item.rcItem.left);
    const float h = static_cast<float>(item.rcItem.bottom - item.rcItem.top);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool open = item.CtlID == static_cast<UINT>(kOpenButtonId);

    canvas.Clear(Color(pressed ? 0xFF293035 : 0xFF0D1012));
    Gdiplus::Pen outline(Color(open ? 0xFFFF1838 : 0xFF293035), 1.0f);
    canvas.DrawRectangle(&outline, 0.5f, 0.5f, w - 1, h - 1);

    wchar_t label[48] = {};
    // Takes the caption from the control itself, cut to 47 characters, so a changed window text
    // shows at the next paint.
    GetWindowTextW(item.hwndItem, label, 48);
    // The text scales with the button: 40 pixels of height give a size of 14.8. Pressing moves it
    // down one pixel, and bold marks the open button.
    drawTextBox(canvas, state, label, RectF(0, pressed ? 1.0f : 0.0f, w, h), h * 0.37f, kTextWhite,
                open, Gdiplus::StringAlignmentCenter);
    if (item.itemState & ODS_FOCUS) {
        Gdiplus::Pen focus(Color(kTextWhite), 1.0f);
        // Inset by 4 pixels on each side, so the focus frame stays apart from the outline.
        canvas.DrawRectangle(&focus, 4.0f, 4.0f, w - 8, h - 8);
    }
}

}  // namespace dx::splash
