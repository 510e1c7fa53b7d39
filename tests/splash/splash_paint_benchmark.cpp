// Prints the time of one full paint of the splash canvas (render off screen, copy in one
// operation) at 1024 × 576 and 1536 × 864, in progress mode and in update mode: the first paint
// at a size (which renders the cached backdrop too) and the paints after it. The animation ticks
// every 40 ms, so a paint has to take well under that.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "splash/gdiplus_include.h"
#include "splash/splash_paint.h"
#include "splash/splash_window.h"

namespace {

using namespace dx::splash;

// One paint as the window does it, into a device context of a memory bitmap of the window's size.
void paintOnce(HDC target, int width, int height, SplashWindowState& state) {
    if (renderSplashFrame(state, width, height))
        presentSplashFrame(target, state);
}

// Returns the median of the paints after the first.
double measure(const char* label, int width, int height, SplashWindowState& state) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);

    constexpr int kRuns = 40;
    std::vector<double> ms;
    // The first paint at a size also renders the backdrop that later frames reuse.
    state.bufferWidth = 0;
    const auto first = std::chrono::steady_clock::now();
    paintOnce(memory, width, height, state);
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
    for (int i = 0; i < kRuns; ++i) {
        state.animationCounter += 12;
        const auto start = std::chrono::steady_clock::now();
        paintOnce(memory, width, height, state);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    std::printf(
        "%-14s %4d x %-4d  first paint %7.2f ms; then median %6.2f ms  mean %6.2f ms  "
        "min %6.2f ms  max %6.2f ms (%d paints)\n",
        label, width, height, firstMs, ms[ms.size() / 2], sum / kRuns, ms.front(), ms.back(),
        kRuns);

    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ms[ms.size() / 2];
}

}  // namespace

int main() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    {
        SplashWindowState state;
        state.instance = GetModuleHandleW(nullptr);
        state.fonts = std::make_unique<Gdiplus::PrivateFontCollection>();
        state.fontFamily = std::make_unique<Gdiplus::FontFamily>(L"Segoe UI");
        const auto loadStart = std::chrono::steady_clock::now();
        loadSplashResources(state);
        std::printf(
            "resources (images decoded, font loaded): %.2f ms\n",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
                .count());
        state.shownProgress = 57;
        state.phase = SplashPhase::ReadingLanguagePack;
        double slowest = measure("progress mode", 1024, 576, state);
        slowest = std::max(slowest, measure("progress mode", 1536, 864, state));
        state.updateMode = true;
        state.offerLine = makeUpdateOffer("1.1.0", L"").versionLine;
        slowest = std::max(slowest, measure("update mode", 1024, 576, state));
        std::printf("ratio slowest median paint / animation tick (%u ms): %.3f\n", kAnimationTickMs,
                    slowest / kAnimationTickMs);
        state.fontFamily.reset();
        state.fonts.reset();
    }
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
