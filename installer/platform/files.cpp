#include "installer/platform/files.h"

#include <windows.h>

#include <string>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/platform/winerror.h"

namespace dx {
namespace {

// A handle for reading attributes only: no access rights and full sharing, so it succeeds even
// while another process holds the file open without sharing; folders open too.
ScopedHandle openForQuery(const std::wstring& path, DWORD extraFlags) {
    return ScopedHandle(
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extraFlags, nullptr));
}

uint64_t combine(DWORD high, DWORD low) {
    return (uint64_t{high} << 32) | low;
}

Result<FileStatus> statFollowing(const std::wstring& wide, std::string_view path) {
    const ScopedHandle file = openForQuery(wide, 0);
    if (!file.valid())
        return fail(systemError(GetLastError(), "CreateFile", path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return fail(systemError(GetLastError(), "GetFileInformationByHandle", path));
    FileStatus status;
    status.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.size = combine(info.nFileSizeHigh, info.nFileSizeLow);
    return status;
}

Result<FileStatus> statNotFollowing(const std::wstring& wide, std::string_view path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return fail(systemError(GetLastError(), "GetFileAttributesEx", path));
    FileStatus status;
    status.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.size = combine(data.nFileSizeHigh, data.nFileSizeLow);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return status;

    // The tag tells a symbolic link from a junction or another kind of reparse point; it is read
    // from the reparse point itself, not from what it points to.
    const ScopedHandle link = openForQuery(wide, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!link.valid())
        return fail(systemError(GetLastError(), "CreateFile", path));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return fail(systemError(GetLastError(), "GetFileInformationByHandleEx", path));
    status.isReparsePoint = true;
    status.reparseTag = tag.ReparseTag;
    // Wine 8 reports tag 0 for a Unix symbolic link; no real reparse point has tag 0.
    status.isLink = tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == 0;
    return status;
}

}  // namespace

Result<FileStatus> statPath(std::string_view path, FollowLinks follow) {
    // A NUL would cut the wide text short and name another file.
    if (path.find('\0') != std::string_view::npos)
        return fail(systemError(ERROR_INVALID_NAME,
                                follow == FollowLinks::yes ? "CreateFile" : "GetFileAttributesEx",
                                path));
    const std::wstring wide = toWide(path);
    return follow == FollowLinks::yes ? statFollowing(wide, path) : statNotFollowing(wide, path);
}

bool existsAsFile(std::string_view path) {
    const Result<FileStatus> status = statPath(path, FollowLinks::yes);
    return status.has_value() && !status->isDirectory;
}

}  // namespace dx
