// Sets the named events given as arguments, for tests that drive the stand-in game from outside
// Windows (the game creates its events; this opens them).
//
//   standin-signal.exe EVENT_NAME...
//
// Exit status 0 when every event was set, 1 when one does not exist (yet).
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[i]);
        if (event == nullptr || !SetEvent(event))
            status = 1;
        if (event != nullptr)
            CloseHandle(event);
    }
    return status;
}
