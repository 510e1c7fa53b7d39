/*
 * Lists one folder through a Win32 find handle, then sorts what it collected, so the result does
 * not depend on the order in which the file system reports names.
 */
#include "installer/platform/folder_list.h"

#include <windows.h>

#include <algorithm>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "installer/platform/paths.h"
#include "installer/platform/winerror.h"

namespace dx {
Result<std::vector<FolderEntry>> listFolder(std::string_view folder) {
    const std::wstring pattern = toWide(joinPath({folder, "*"}));
    WIN32_FIND_DATAW data{};
    const FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    if (!find)
        return fail(lastSystemError("readdir", folder));
    std::vector<FolderEntry> entries;
    // The first find call has already filled `data`, so the body runs before FindNextFileW is
    // asked for more.
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..")
            continue;
        entries.push_back(
            {fromWide(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find.get(), &data));
    // FindNextFileW returns false both at the end and on a failure; only this code means the
    // listing is complete. Otherwise the entries gathered so far are dropped.
    if (GetLastError() != ERROR_NO_MORE_FILES)
        return fail(lastSystemError("readdir", folder));
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace dx
