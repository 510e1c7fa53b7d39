#include "loader/log.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "common/win32_handles.h"

namespace dx::loader {
namespace {

constexpr DWORD kPathCapacity = MAX_PATH;  // 260 wide characters, terminating zero included
constexpr LONGLONG kEventLogLimit = 1024 * 1024;
constexpr size_t kLineBuffer = 512;  // so a line holds at most 511 characters

// Serialises the loader's own writers of the event log: the loader thread, the interface and font
// threads and the game's threads (through their first video call) may all log at once, and the
// file's read-only sharing would otherwise make all but one of them lose their line.
SRWLOCK g_eventLogLock = SRWLOCK_INIT;

class EventLogLock {
  public:
    EventLogLock() { AcquireSRWLockExclusive(&g_eventLogLock); }
    ~EventLogLock() { ReleaseSRWLockExclusive(&g_eventLogLock); }
    EventLogLock(const EventLogLock&) = delete;
    EventLogLock& operator=(const EventLogLock&) = delete;
};

// Appends `text` to the zero-terminated path in `buffer`; false when it does not fit.
bool appendPath(wchar_t (&buffer)[kPathCapacity], size_t& length, const wchar_t* text) {
    const size_t add = wcslen(text);
    if (add >= kPathCapacity - length)
        return false;
    wmemcpy(buffer + length, text, add + 1);
    length += add;
    return true;
}

bool ensureFolder(const wchar_t* path) {
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The full path of the module that holds this code: the loader DLL in the game, the test program
// in tests. False when it cannot be obtained completely.
bool ownModulePath(wchar_t (&buffer)[kPathCapacity]) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&logBinkFailure), &module))
        return false;
    const DWORD length = GetModuleFileNameW(module, buffer, kPathCapacity);
    // A result equal to the capacity means the path was cut.
    return length > 0 && length < kPathCapacity;
}

}  // namespace

void logEvent(const wchar_t* tag, const char* event, const char* detail) {
    wchar_t path[kPathCapacity] = {};
    const DWORD base = GetEnvironmentVariableW(L"LOCALAPPDATA", path, kPathCapacity);
    if (base == 0 || base >= kPathCapacity)
        return;
    size_t length = base;
    if (!appendPath(path, length, L"\\Dorvex") || !ensureFolder(path))
        return;
    if (!appendPath(path, length, L"\\") || !appendPath(path, length, tag) || !ensureFolder(path))
        return;
    if (!appendPath(path, length, L"\\loader.log"))
        return;

    SYSTEMTIME now;
    GetSystemTime(&now);
    char line[kLineBuffer];
    const int written =
        std::snprintf(line, sizeof line, "%04u-%02u-%02uT%02u:%02u:%02uZ pid=%lu event=%s %s\r\n",
                      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      GetCurrentProcessId(), event, detail);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof line)
        return;

    // Read sharing only: a writer in another process fails to open instead of mixing its bytes
    // into this line. Writers in this process wait for each other.
    const EventLogLock lock;
    const ScopedHandle owner(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!owner)
        return;
    const HANDLE file = owner.get();
    LARGE_INTEGER size;
    if (GetFileSizeEx(file, &size)) {
        bool positioned;
        if (size.QuadPart + written > kEventLogLimit) {
            // The log starts again with this line.
            positioned =
                SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        } else {
            positioned = SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END);
        }
        DWORD done = 0;
        if (positioned)
            WriteFile(file, line, static_cast<DWORD>(written), &done, nullptr);
    }
}

void logBinkFailure(const char* operation, uint32_t code, const wchar_t* path) {
    char detail[256];
    const int detailLength = std::snprintf(detail, sizeof detail, "operation=\"%s\" win32=%lu",
                                           operation, static_cast<unsigned long>(code));
    if (detailLength > 0 && static_cast<size_t>(detailLength) < sizeof detail)
        logEvent(kLogTag, "bink_failure", detail);

    static constexpr wchar_t kFileName[] = L"dx_mw19_bink_fail.log";
    wchar_t logPath[kPathCapacity] = {};
    const wchar_t* target = kFileName;
    if (ownModulePath(logPath)) {
        wchar_t* slash = wcsrchr(logPath, L'\\');
        const size_t room = slash == nullptr ? 0 : kPathCapacity - (slash + 1 - logPath);
        // The name with its terminating zero must fit completely; otherwise the bare name.
        if (slash != nullptr && room >= sizeof kFileName / sizeof kFileName[0]) {
            wmemcpy(slash + 1, kFileName, sizeof kFileName / sizeof kFileName[0]);
            target = logPath;
        }
    }

    const ScopedHandle file(CreateFileW(target, FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;

    // The path goes into the line as UTF-8, so a folder name with non-ASCII letters is kept rather
    // than making the formatting fail. The line is cut at 511 bytes anyway, so only the start of
    // a long path is converted.
    char pathText[1024] = {};
    if (path != nullptr) {
        const int count = static_cast<int>(wcsnlen(path, 300));
        const int converted =
            WideCharToMultiByte(CP_UTF8, 0, path, count, pathText,
                                static_cast<int>(sizeof pathText - 1), nullptr, nullptr);
        pathText[converted > 0 ? converted : 0] = '\0';
    }
    char line[kLineBuffer];
    const int length =
        std::snprintf(line, sizeof line, "[%llu] BINK_FAIL: %s (err=%lu, path=%s)\r\n",
                      static_cast<unsigned long long>(GetTickCount64()), operation,
                      static_cast<unsigned long>(code), pathText);
    if (length > 0) {
        // A longer line is cut to the buffer.
        const DWORD bytes = static_cast<DWORD>(length < 511 ? length : 511);
        DWORD done = 0;
        if (WriteFile(file.get(), line, bytes, &done, nullptr))
            FlushFileBuffers(file.get());
    }
}

}  // namespace dx::loader
