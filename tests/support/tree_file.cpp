/*
 * Finds the running program's file and resolves relative names against its folder, whatever the
 * current directory is.
 */
#include "tests/support/tree_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/temp_dir.h"

namespace dx::test {

std::filesystem::path runningProgram() {
#ifdef _WIN32
    std::wstring path(32768, L'\0');
    // The buffer starts at the longest extended path length, then shrinks to the length the call
    // returns.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

std::filesystem::path treeFile(const char* fromTestPrograms) {
    static const std::filesystem::path folder = runningProgram().parent_path();
    return (folder / fromUtf8(fromTestPrograms)).lexically_normal();
}

std::string treeFileText(const char* fromTestPrograms) {
    return utf8(treeFile(fromTestPrograms));
}

}  // namespace dx::test
