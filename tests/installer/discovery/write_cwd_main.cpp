// Test helper started as a game executable: writes its working folder and the number of its
// arguments to "launched.txt" beside itself, so a test sees that and how it was started.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t**) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::wstring report(self, length);
    report = report.substr(0, report.find_last_of(L'\\') + 1) + L"launched.txt";
    wchar_t folder[MAX_PATH];
    const DWORD folderLength = GetCurrentDirectoryW(MAX_PATH, folder);
    if (folderLength == 0 || folderLength >= MAX_PATH)
        return 1;
    const std::wstring text =
        std::wstring(folder, folderLength) + L"\n" + std::to_wstring(argc - 1);
    char utf8[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                          utf8, sizeof utf8, nullptr, nullptr);
    // Written under a temporary name, then renamed, so the test never reads half a file.
    const std::wstring temporary = report + L".tmp";
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, utf8, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(temporary.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
