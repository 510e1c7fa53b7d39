// The splash window on the shared Xvfb display: real windows, real timers, screenshots of the
// screen compared at design coordinates. The window tests hold one ctest resource lock, because
// a topmost window of a parallel test would cover the screenshots.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "splash/pending_update_slot.h"
#include "splash/splash_flow.h"
#include "splash/splash_window.h"
#include "tests/support/registry_value.h"

namespace dx::splash {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Rgb {
    int r, g, b;
};

// Waits, handling the messages that other threads send to this one meanwhile (Wine's window
// manager talks to every thread that has touched a window; a thread that does not answer delays
// DestroyWindow elsewhere by seconds).
void pumpFor(milliseconds duration) {
    const auto until = Clock::now() + duration;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        const auto now = Clock::now();
        if (now >= until)
            return;
        const auto left = std::chrono::duration_cast<milliseconds>(until - now).count();
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left, 10)), QS_ALLINPUT);
    }
}

// A picture of the screen where the window is.
class Screenshot {
  public:
    explicit Screenshot(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        width_ = rect.right - rect.left;
        height_ = rect.bottom - rect.top;
        pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width_, height_, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        std::memcpy(pixels_.data(), bits, pixels_.size() * 4);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    int width() const { return width_; }
    int height() const { return height_; }

    Rgb pixel(int x, int y) const {
        const uint32_t value = pixels_[static_cast<size_t>(y) * width_ + x];
        return {static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF)};
    }
    // The pixel under design point (x, y) of the 1024 × 576 canvas.
    Rgb at(double x, double y) const {
        return pixel(static_cast<int>(x * width_ / 1024), static_cast<int>(y * height_ / 576));
    }

    // Saved for a person to look at when DORVEX_SPLASH_SHOTS names a folder (Windows path).
    void save(const char* name) const {
        const char* folder = std::getenv("DORVEX_SPLASH_SHOTS");
        if (!folder)
            return;
        std::ofstream out(std::string(folder) + "\\" + name + ".ppm", std::ios::binary);
        out << "P6\n" << width_ << " " << height_ << "\n255\n";
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const Rgb c = pixel(x, y);
                out.put(static_cast<char>(c.r))
                    .put(static_cast<char>(c.g))
                    .put(static_cast<char>(c.b));
            }
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

bool closeTo(Rgb seen, uint32_t expected, int tolerance) {
    return std::abs(seen.r - static_cast<int>((expected >> 16) & 0xFF)) <= tolerance &&
           std::abs(seen.g - static_cast<int>((expected >> 8) & 0xFF)) <= tolerance &&
           std::abs(seen.b - static_cast<int>(expected & 0xFF)) <= tolerance;
}

std::string describe(Rgb c) {
    return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// Mean brightness of a design-unit rectangle.
double brightness(const Screenshot& shot, double x0, double y0, double x1, double y1) {
    double sum = 0;
    int count = 0;
    for (double y = y0; y < y1; y += 0.5)
        for (double x = x0; x < x1; x += 1.0) {
            const Rgb c = shot.at(x, y);
            sum += (c.r + c.g + c.b) / 3.0;
            ++count;
        }
    return count ? sum / count : 0;
}

// Pixels in a design rectangle whose red channel clearly dominates (the red of the texts and
// outlines) or whose green channel does (the green accent).
int countWhere(const Screenshot& shot, double x0, double y0, double x1, double y1, bool red) {
    int count = 0;
    for (double y = y0; y < y1; y += 0.5)
        for (double x = x0; x < x1; x += 0.5) {
            const Rgb c = shot.at(x, y);
            if (red ? (c.r > 150 && c.r > c.g + 80) : (c.g > 120 && c.g > c.r + 30))
                ++count;
        }
    return count;
}

std::wstring windowText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Waits until a visible top-level window of class DorvexStartup exists, other than `besides`.
HWND waitForSplashWindow(milliseconds limit, HWND besides = nullptr) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, kWindowClassName, nullptr)) != nullptr) {
            if (found != besides && IsWindowVisible(found))
                return found;
        }
        pumpFor(milliseconds(10));
    }
    return nullptr;
}

// One window run on a UI thread of its own, as the program's main thread would run it.
class SplashRun {
  public:
    SplashRun(std::optional<UpdateOffer> offer, unsigned autoCloseMs)
        : thread_([this, offer, autoCloseMs] {
              result_ = runSplashWindow(GetModuleHandleW(nullptr), offer, autoCloseMs);
              ended_ = true;
          }) {
        window_ = waitForSplashWindow(milliseconds(15000));
        shownAt_ = Clock::now();
        shownSinceStart_ = sinceStart();
    }
    ~SplashRun() {
        if (!ended_ && window_)
            PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }

    HWND window() const { return window_; }
    bool ended() const { return ended_; }
    int result() const { return result_; }
    // A screenshot as soon as the window shows its first frame (its status dot is painted).
    Screenshot firstPaint() const {
        for (int attempt = 0; attempt < 300; ++attempt) {
            Screenshot shot(window_);
            const Rgb dot = shot.at(48, 343);
            if (dot.r + dot.g + dot.b > 120)
                return shot;
            pumpFor(milliseconds(10));
        }
        return Screenshot(window_);
    }
    // Milliseconds since the run's clock started (its startedAt).
    uint64_t sinceStart() const {
        const auto* state =
            reinterpret_cast<const SplashWindowState*>(GetWindowLongPtrW(window_, GWLP_USERDATA));
        return state ? GetTickCount64() - state->startedAt : 0;
    }
    uint64_t shownSinceStart() const { return shownSinceStart_; }
    // Sleeps until `offset` after the window appeared.
    void sleepUntil(milliseconds offset) const {
        pumpFor(std::chrono::duration_cast<milliseconds>(shownAt_ + offset - Clock::now()));
    }
    // Time from the window's appearance to the end of the run; none if it does not end in time.
    // Time from the window's appearance until it left the screen; none if it is still shown
    // after `limit`. Then waits for the run to end. (Without a window manager on the display,
    // Wine's DestroyWindow waits 2 s for a window-manager answer after it has hidden the window,
    // so the run itself ends about 2 s later than on Windows.)
    std::optional<milliseconds> waitForClose(milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (IsWindow(window_) && IsWindowVisible(window_) && Clock::now() < until)
            pumpFor(milliseconds(2));
        if (IsWindow(window_) && IsWindowVisible(window_))
            return std::nullopt;
        const auto closedAt = Clock::now();
        const auto endBy = closedAt + milliseconds(5000);
        while (!ended_ && Clock::now() < endBy)
            pumpFor(milliseconds(5));
        EXPECT_TRUE(ended_) << "the run did not end after its window closed";
        return std::chrono::duration_cast<milliseconds>(closedAt - shownAt_);
    }

  private:
    std::atomic<bool> ended_{false};
    int result_ = -1;
    HWND window_ = nullptr;
    Clock::time_point shownAt_;
    uint64_t shownSinceStart_ = 0;
    std::thread thread_;
};

UpdateOffer testOffer(
    std::wstring address = L"https://dorvex.example/call-of-duty-modern-warfare-2019") {
    return makeUpdateOffer("1.1.0", std::move(address));
}

TEST(SplashWindow, PlaysTheActivationStepsAndClosesByItselfAfterFourAndAHalfSeconds) {
    SplashRun run(std::nullopt, kSplashAutoCloseMs);
    ASSERT_NE(run.window(), nullptr);
    EXPECT_EQ(windowText(run.window()), L"Dorvex \u2014 Call of Duty: Modern Warfare");
    const LONG_PTR exStyle = GetWindowLongPtrW(run.window(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
    EXPECT_NE(GetForegroundWindow(), run.window()) << "shown without activation";

    // The first frame renders the cached backdrop too, which takes a few hundred milliseconds
    // under Wine; the first picture is taken as soon as it is on screen.
    const Screenshot early = run.firstPaint();
    const uint64_t earlyAt = run.sinceStart();
    early.save("splash-early");
    std::printf("window shown %llu ms, first frame seen %llu ms after the run began\n",
                static_cast<unsigned long long>(run.shownSinceStart()),
                static_cast<unsigned long long>(earlyAt));
    EXPECT_EQ(early.width(), 1024);
    EXPECT_EQ(early.height(), 576);
    EXPECT_GT(countWhere(early, 456, 336, 516, 352, true), 20) << "red percentage text";
    // Red until phase Active (2925 ms after the run began). The run's clock starts before the
    // images load, so on a very busy machine the first frame can come after that.
    if (earlyAt < 2800) {
        EXPECT_TRUE(closeTo(early.at(48, 343), 0xFF1838, 40)) << describe(early.at(48, 343));
        EXPECT_GT(countWhere(early, 50, 363, 100, 369, true), 40) << "red fill";
        EXPECT_EQ(countWhere(early, 50, 363, 516, 369, false), 0) << "no green before Active";
    } else {
        std::printf("the first frame came after the red phases; their colours were not checked\n");
    }
    // Footer line at y 504 over the dark bottom of the canvas; the border along the left edge.
    EXPECT_GT(brightness(early, 100, 503.5, 900, 505), brightness(early, 100, 509, 900, 511) + 3);
    double edge = 0, inside = 0;
    for (int y = 100; y < 470; ++y) {
        const Rgb a = early.pixel(0, y * early.height() / 576);
        const Rgb b = early.pixel(3, y * early.height() / 576);
        edge += a.r + a.g + a.b;
        inside += b.r + b.g + b.b;
    }
    EXPECT_GT(edge, inside + 370 * 6) << "border line";
    // Rounded corners: the window's corner pixel is outside its region, the root (black) shows.
    EXPECT_TRUE(closeTo(early.pixel(0, 0), 0x000000, 0)) << describe(early.pixel(0, 0));
    EXPECT_FALSE(closeTo(early.pixel(2, early.height() / 2), 0x000000, 0));

    run.sleepUntil(milliseconds(3600));
    ASSERT_FALSE(run.ended());
    const Screenshot late(run.window());
    late.save("splash-late");
    EXPECT_TRUE(closeTo(late.at(48, 343), 0x75D59A, 40)) << describe(late.at(48, 343));
    EXPECT_GT(countWhere(late, 456, 336, 516, 352, true), 20) << "percentage stays red";
    EXPECT_GT(countWhere(late, 400, 363, 516, 369, false), 20) << "green end of the fill";
    EXPECT_EQ(countWhere(late, 400, 363, 516, 369, true), 0) << "no red end of the fill";

    run.sleepUntil(milliseconds(4200));
    EXPECT_FALSE(run.ended()) << "closed before 4.5 s";
    const std::optional<milliseconds> shownFor = run.waitForClose(milliseconds(3000));
    ASSERT_TRUE(shownFor.has_value()) << "did not close by itself";
    EXPECT_GE(shownFor->count(), 4000);
    EXPECT_LE(shownFor->count(), 5500);
    EXPECT_EQ(run.result(), 0);
}

TEST(SplashWindow, EscapeClosesItEarly) {
    SplashRun run(std::nullopt, kSplashAutoCloseMs);
    ASSERT_NE(run.window(), nullptr);
    run.sleepUntil(milliseconds(500));
    PostMessageW(run.window(), WM_KEYDOWN, VK_ESCAPE, 0);
    const std::optional<milliseconds> shownFor = run.waitForClose(milliseconds(2000));
    ASSERT_TRUE(shownFor.has_value());
    EXPECT_LT(shownFor->count(), 2500) << "long before the auto-close";
    EXPECT_EQ(run.result(), 0);
}

TEST(SplashWindow, AnOfferDepositedDuringTheSplashTurnsTheWindowIntoTheOffer) {
    SplashRun run(std::nullopt, kSplashAutoCloseMs);
    ASSERT_NE(run.window(), nullptr);
    run.sleepUntil(milliseconds(1000));
    pendingUpdateSlot().depositOffer(testOffer());
    // The next timer message takes it (within about 40 ms; more on a busy machine).
    for (int wait = 0; wait < 300 && !FindWindowExW(run.window(), nullptr, L"BUTTON", nullptr);
         ++wait)
        pumpFor(milliseconds(10));
    pumpFor(milliseconds(200));  // the repaint after the switch

    EXPECT_EQ(windowText(run.window()),
              L"Dorvex \u2014 Güncelleme Var. Kurulu sürüm v1.0.10   \u00B7   Yeni sürüm 1.1.0");
    HWND open = FindWindowExW(run.window(), nullptr, L"BUTTON", L"Yama sayfasını aç");
    HWND later = FindWindowExW(run.window(), nullptr, L"BUTTON", L"Daha sonra");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(GetDlgCtrlID(open), kOpenButtonId);
    EXPECT_EQ(GetDlgCtrlID(later), IDCANCEL);
    // Any point outside the buttons drags the window; the buttons take their own clicks.
    RECT frame{}, button{};
    GetWindowRect(run.window(), &frame);
    GetWindowRect(open, &button);
    EXPECT_EQ(
        SendMessageW(run.window(), WM_NCHITTEST, 0, MAKELPARAM(frame.left + 700, frame.top + 100)),
        HTCAPTION);
    EXPECT_EQ(WindowFromPoint(POINT{button.left + 5, button.top + 5}), open);

    const Screenshot offer(run.window());
    offer.save("splash-offer");
    // The open button at (44, 407, 168, 36) has a red outline, the later button at (224, 407,
    // 118, 36) a grey one. (Wine puts the half-pixel outline one pixel inside the edge.)
    EXPECT_GT(countWhere(offer, 43.5, 412, 47, 440, true), 10) << "left edge of the open button";
    EXPECT_GT(countWhere(offer, 60, 406, 200, 410, true), 10) << "top edge of the open button";
    EXPECT_EQ(countWhere(offer, 223.5, 406, 342, 443, true), 0) << "later button is not red";
    EXPECT_GT(brightness(offer, 60, 334, 200, 352), 20) << "heading drawn";
    EXPECT_EQ(countWhere(offer, 44, 362, 516, 370, true), 0) << "no progress bar";

    run.sleepUntil(milliseconds(6000));
    EXPECT_FALSE(run.ended()) << "an offer does not close by itself";
    PostMessageW(run.window(), WM_COMMAND, IDCANCEL, 0);  // "Daha sonra"
    EXPECT_TRUE(run.waitForClose(milliseconds(2000)).has_value());
    EXPECT_EQ(run.result(), 0);
    EXPECT_FALSE(pendingUpdateSlot().takeOffer().has_value()) << "the offer travels once";
}

TEST(SplashWindow, APageThatCannotBeOpenedLeavesTheOfferWithTheFailureText) {
    SplashRun run(testOffer(L"C:\\dorvex-no-such-folder\\page.html"), 0);
    ASSERT_NE(run.window(), nullptr);
    run.sleepUntil(milliseconds(300));
    const double before = brightness(Screenshot(run.window()), 44, 452, 400, 470);

    PostMessageW(run.window(), WM_COMMAND, kOpenButtonId, 0);
    run.sleepUntil(milliseconds(1500));
    ASSERT_FALSE(run.ended()) << "the window stays when the page cannot be opened";
    const Screenshot failed(run.window());
    failed.save("splash-open-failed");
    EXPECT_GT(brightness(failed, 44, 452, 400, 470), before + 5)
        << "failure text under the buttons";
    EXPECT_NE(FindWindowExW(run.window(), nullptr, L"BUTTON", L"Yama sayfasını aç"), nullptr);
}

TEST(SplashProgram, AnOfferArrivingAfterTheSplashClosedOpensASecondWindow) {
    std::atomic<HWND> splash{nullptr};
    std::atomic<bool> windowDuringWait{false};
    int exitCode = -1;
    std::thread program([&] {
        exitCode = runSplashProgram(GetModuleHandleW(nullptr), [&] {
            // The check finishes after the splash window has gone.
            HWND first = waitForSplashWindow(milliseconds(15000));
            splash = first;
            while (first && IsWindow(first))
                std::this_thread::sleep_for(milliseconds(10));
            std::this_thread::sleep_for(milliseconds(500));
            windowDuringWait = FindWindowW(kWindowClassName, nullptr) != nullptr;
            pendingUpdateSlot().depositOffer(testOffer());
        });
    });
    HWND offerWindow = waitForSplashWindow(milliseconds(20000), nullptr);
    // The first window found may still be the splash; wait for the offer's.
    const auto until = Clock::now() + milliseconds(20000);
    while (Clock::now() < until &&
           (offerWindow == nullptr ||
            windowText(offerWindow).find(L"Güncelleme Var") == std::wstring::npos)) {
        pumpFor(milliseconds(20));
        offerWindow = waitForSplashWindow(milliseconds(100));
    }
    ASSERT_NE(offerWindow, nullptr);
    EXPECT_NE(offerWindow, splash.load());
    EXPECT_FALSE(windowDuringWait) << "no window while the check was still running";
    EXPECT_TRUE(GetWindowLongPtrW(offerWindow, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(FindWindowExW(offerWindow, nullptr, L"BUTTON", L"Daha sonra"), nullptr);
    PostMessageW(offerWindow, WM_CLOSE, 0, 0);
    program.join();
    EXPECT_EQ(exitCode, 0);
}

// The program itself, started as the loader starts it (and with arguments, which it ignores).
class SplashExecutable : public testing::Test {
  protected:
    static std::wstring programPath() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self);
        return path.substr(0, path.find_last_of(L'\\') + 1) + L"Dorvex-MW19-Splash.exe";
    }

    // Starts the program, measures its window and closes it; returns the exit code.
    static DWORD runAndMeasure(const std::wstring& arguments, SIZE& size, std::wstring& title) {
        std::wstring commandLine = L"\"" + programPath() + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start " << GetLastError();
            return 999;
        }
        CloseHandle(process.hThread);
        HWND window = nullptr;
        const auto until = Clock::now() + milliseconds(30000);
        // Generous: a busy machine starts a Wine process and decodes the artwork slowly.
        while (!window && Clock::now() < until &&
               WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            HWND found = nullptr;
            while ((found = FindWindowExW(nullptr, found, kWindowClassName, nullptr)) != nullptr) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                if (owner == process.dwProcessId && IsWindowVisible(found))
                    window = found;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        if (!window)
            ADD_FAILURE() << "the program showed no window";
        if (window) {
            RECT rect{};
            GetWindowRect(window, &rect);
            size = {rect.right - rect.left, rect.bottom - rect.top};
            title = windowText(window);
        }
        // The process ends after its window closed (4.5 s) and its update check has ended.
        DWORD code = 999;
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        else
            TerminateProcess(process.hProcess, 998);
        CloseHandle(process.hProcess);
        return code;
    }
};

TEST_F(SplashExecutable, IgnoresItsArgumentsAndExitsWithZero) {
    SIZE size{};
    std::wstring title;
    EXPECT_EQ(runAndMeasure(L"--update --offer /x \"C:\\\\nothing\"", size, title), 0u);
    EXPECT_EQ(size.cx, 1024);
    EXPECT_EQ(size.cy, 576);
    EXPECT_EQ(title, L"Dorvex \u2014 Call of Duty: Modern Warfare");
}

TEST_F(SplashExecutable, ScalesTheWindowWithTheSystemDpi) {
    // Wine takes the system DPI from this value when a process starts.
    test::ScopedRegistryValue dpi(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels",
                                  test::RegistryData::dword(120));
    SIZE size{};
    std::wstring title;
    EXPECT_EQ(runAndMeasure(L"", size, title), 0u);
    EXPECT_EQ(size.cx, 1280);
    EXPECT_EQ(size.cy, 720);
}

TEST(SplashResources, ImagesDecodeAtTheirSizesAndTheFontIsInterMedium) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        SplashWindowState state;
        state.instance = GetModuleHandleW(nullptr);
        state.fonts = std::make_unique<Gdiplus::PrivateFontCollection>();
        state.fontFamily = std::make_unique<Gdiplus::FontFamily>(L"Segoe UI");
        loadSplashResources(state);
        struct Expected {
            Gdiplus::Bitmap* image;
            UINT width, height;
        };
        for (const Expected e :
             {Expected{state.banner.get(), 1800, 581}, Expected{state.logo.get(), 609, 234},
              Expected{state.gameTitle.get(), 589, 251},
              Expected{state.featureIcons[0].get(), 96, 96},
              Expected{state.featureIcons[3].get(), 96, 96}}) {
            ASSERT_NE(e.image, nullptr);
            EXPECT_EQ(e.image->GetWidth(), e.width);
            EXPECT_EQ(e.image->GetHeight(), e.height);
            EXPECT_EQ(e.image->GetPixelFormat(), PixelFormat32bppPARGB);
        }
        // The logo keeps its transparency: its corner is fully transparent.
        Gdiplus::Color corner;
        state.logo->GetPixel(0, 0, &corner);
        EXPECT_EQ(corner.GetA(), 0);
        wchar_t family[LF_FACESIZE] = {};
        state.fontFamily->GetFamilyName(family);
        EXPECT_STREQ(family, L"Inter Medium");
        EXPECT_EQ(loadPngResource(state.instance, 299), nullptr) << "a missing resource is none";
    }
    Gdiplus::GdiplusShutdown(token);
}

TEST(SplashWindowRect, ScalesWithTheDpiAndIsClampedAndCentredInTheWorkArea) {
    const RECT work{0, 40, 1920, 1080};
    const RECT at96 = splashWindowRect(work, 96);
    EXPECT_EQ(at96.right - at96.left, 1024);
    EXPECT_EQ(at96.bottom - at96.top, 576);
    EXPECT_EQ(at96.left, 448);
    EXPECT_EQ(at96.top, 40 + 232);
    const RECT at144 = splashWindowRect(work, 144);
    EXPECT_EQ(at144.right - at144.left, 1536);
    EXPECT_EQ(at144.bottom - at144.top, 864);
    // A small work area: each dimension is clamped on its own.
    const RECT small{100, 0, 1100, 700};
    const RECT clamped = splashWindowRect(small, 144);
    EXPECT_EQ(clamped.left, 100);
    EXPECT_EQ(clamped.right, 1100);
    EXPECT_EQ(clamped.bottom - clamped.top, 700);
}

}  // namespace
}  // namespace dx::splash
