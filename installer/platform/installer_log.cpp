/*
 * Formats one event into a line, hides the profile folder in it and appends it to a size-limited
 * file. logError builds its detail with describeError and hands it to logEvent, which makes a
 * short-lived InstallerLog on logFolder() and calls write. Because such objects come and go, the
 * lock is shared by the process and not kept in the object. Under it the order is fixed: folder,
 * open, size check, rotation if needed, write.
 */
#include "installer/platform/installer_log.h"

#include <windows.h>

#include <mutex>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/platform/environment.h"
#include "installer/platform/log_line.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

// One lock for every writer of this process, whatever log object it writes through.
std::mutex g_logLock;

// Creates `folder` and its missing parents directly, not through the file-safety operations:
// those announce every change to the crash-safety tests, which must not count log lines.
bool ensureFolder(const std::string& folder) {
    // Tries the folder itself first, so the usual case of an existing folder costs one call;
    // parents are created only when the path to it is missing.
    const std::wstring wide = toWide(folder);
    if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    if (GetLastError() != ERROR_PATH_NOT_FOUND)
        return false;
    const std::string parent = parentPath(folder);
    // A path that is its own parent, or whose parent is ".", has nothing further up to create,
    // which ends the recursion.
    if (parent == folder || parent == "." || !ensureFolder(parent))
        return false;
    // Another process may have created the folder since the first try, so finding it there counts
    // as success.
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

ScopedHandle openForAppend(const std::wstring& path) {
    // Append access without general write access makes each write land at the current end of the
    // file, even if another process has extended it since the open.
    return ScopedHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::string logFolder() {
    const std::string base = environmentVariable("LOCALAPPDATA");
    // An empty folder makes InstallerLog::write return at once, so nothing is logged.
    if (base.empty())
        return {};
    return joinPath({base, "Dorvex", "MW19"});
}

InstallerLog::InstallerLog(std::string folder, uint64_t limit)
    : folder_(std::move(folder)),
      path_(joinPath({folder_, kInstallerLogName})),
      oldPath_(joinPath({folder_, kInstallerOldLogName})),
      limit_(limit) {}

void InstallerLog::write(std::string_view event, std::string_view detail) const {
    if (folder_.empty())
        return;
    SYSTEMTIME now{};
    GetSystemTime(&now);
    const LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    const std::string profile = environmentVariable("USERPROFILE");
    // Redaction runs on the finished line, so it covers the event and the detail alike. All this
    // is done before the lock is taken, to hold it briefly.
    const std::string line =
        redactProfileFolder(formatLogLine(time, GetCurrentProcessId(), event, detail), profile);

    const std::lock_guard<std::mutex> hold(g_logLock);
    if (!ensureFolder(folder_))
        return;
    const std::wstring path = toWide(path_);
    ScopedHandle file = openForAppend(path);
    if (!file)
        return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return;
    // With a limit of 1048576 and a file of 1048500 bytes, a line of 76 bytes still fits and one
    // of 77 rotates. An empty file is never rotated, so a line longer than the limit is still
    // written, alone.
    if (size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) + line.size() > limit_) {
        // Closed before the move, so that our own handle does not stay on the file being renamed.
        file = ScopedHandle();
        if (!MoveFileExW(path.c_str(), toWide(oldPath_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            // The old file cannot move aside: start this one again instead.
            file = ScopedHandle(CreateFileW(
                path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        } else {
            // The move took the file away; OPEN_ALWAYS creates a new, empty one under the same
            // name.
            file = openForAppend(path);
        }
        if (!file)
            return;
    }
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void logEvent(std::string_view event, std::string_view detail) {
    InstallerLog(logFolder()).write(event, detail);
}

std::string describeError(const Error& error) {
    std::string text = quote(error.text());
    const std::string* previous = &error.text();
    uint32_t code = error.systemCode();
    // Each cause is compared with the text just before it, even if that one was left out. An error
    // "open a: denied" caused by "denied" with code 5 gives the outer text and win32=5, without
    // repeating "denied".
    for (const Error* cause = error.cause(); cause != nullptr; cause = cause->cause()) {
        if (code == 0)
            code = cause->systemCode();
        if (previous->find(cause->text()) == std::string::npos)
            text += " <- " + quote(cause->text());
        previous = &cause->text();
    }
    if (code != 0)
        text += " win32=" + std::to_string(code);
    return text;
}

void logError(std::string_view event, std::string_view detail, const Error& error) {
    std::string text(detail);
    if (!text.empty())
        text += ' ';
    text += "error=" + describeError(error);
    logEvent(event, text);
}

}  // namespace dx
