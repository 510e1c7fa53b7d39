// Loader library entry. The video-library forwarding and the loader thread are added with the
// loader issue; until then the library loads and does nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
