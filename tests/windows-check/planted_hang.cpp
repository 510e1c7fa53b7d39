// A test program that never ends and starts a copy of itself that never ends either: planted into
// the kit by the kit's own test, which expects the runner to end both at the time limit and report
// the test as failed.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc == 1) {
        std::wstring line = L"\"" + std::wstring(argv[0]) + L"\" child";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process)) {
            std::printf("planted hang: cannot start the child: %lu\n", GetLastError());
            return 1;
        }
        std::printf("planted hang: started child %lu\n", process.dwProcessId);
        std::fflush(stdout);
    }
    Sleep(INFINITE);
    return 0;
}
