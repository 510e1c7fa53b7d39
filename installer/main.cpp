// Installer program entry. Start-up (profile loading, the window and the page) is added with the
// service surface; until then the program starts and ends without a window.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return 0;
}
