// Splash program entry. The window, the progress sequence and the update offer are added with the
// splash issue; until then the program starts and ends without a window.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return 0;
}
