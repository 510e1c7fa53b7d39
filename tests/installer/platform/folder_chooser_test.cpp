#include "installer/platform/folder_chooser.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "common/utf.h"

namespace dx {
namespace {

// The real chooser on the test display: it shows with the title it is given, and closing it is a
// cancel, reported as "cancelled by user".
TEST(FolderChooserTest, ShowsWithItsTitleAndCancels) {
    const std::string title = "Call of Duty: Modern Warfare ana klasörünü seçin";
    std::atomic<bool> found{false};
    std::atomic<bool> done{false};
    std::thread closer([&] {
        const std::wstring wide = toWide(title);
        for (int i = 0; i < 600 && !done; ++i) {
            if (HWND dialog = FindWindowW(nullptr, wide.c_str())) {
                found = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            Sleep(50);
        }
    });
    Result<std::string> chosen = showFolderChooser(nullptr, title);
    done = true;
    closer.join();
    EXPECT_TRUE(found) << "no window titled " << title;
    ASSERT_FALSE(chosen) << *chosen;
    EXPECT_EQ(chosen.error().text(), "cancelled by user");
}

}  // namespace
}  // namespace dx
