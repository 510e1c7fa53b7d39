// Test helper: holds a file until its standard input ends.
//
//   dx-hold-file exclusive PATH   open an existing file with no sharing
//   dx-hold-file lock PATH        open or create the file with full sharing and lock its first byte
//
// Writes "ready" (or "error <code>") as one line to standard output.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::printf("error usage\n");
        return 2;
    }
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    HANDLE file =
        CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE,
                    lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0, nullptr,
                    lock ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    if (lock) {
        OVERLAPPED at{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            std::printf("error %lu\n", GetLastError());
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    CloseHandle(file);
    return 0;
}
