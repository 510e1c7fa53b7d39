// Stand-in for the splash program in loader tests: a program without windows (the real splash
// program's first window would start the Wine desktop process from inside a test) that stays
// alive until the test ends it, so the test can find it among the game's child processes.
#include <windows.h>

int main() {
    Sleep(60000);
    return 0;
}
