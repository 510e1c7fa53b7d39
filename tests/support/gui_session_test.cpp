// The Windows tests share one Xvfb display: a real window can be shown and its pixels read back.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(GuiSession, AWindowIsShownAndItsPixelsCanBeRead) {
    const COLORREF red = RGB(200, 16, 46);
    HBRUSH brush = CreateSolidBrush(red);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = brush;
    windowClass.lpszClassName = L"DorvexGuiSessionTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Deneme penceresi",
                                  WS_POPUP | WS_VISIBLE, 100, 120, 240, 160, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);

    // Give the X server time to map the window and the window time to paint.
    COLORREF seen = CLR_INVALID;
    for (int attempt = 0; attempt < 100 && seen != red; ++attempt) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(20);
        HDC screen = GetDC(nullptr);
        seen = GetPixel(screen, 220, 200);
        ReleaseDC(nullptr, screen);
    }
    EXPECT_EQ(seen, red);

    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, 240);
    DestroyWindow(window);
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    DeleteObject(brush);
}

}  // namespace
