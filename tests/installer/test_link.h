// Real symbolic links for the file, install-safety and discovery tests. Wine cannot make them
// itself, so they are made from the Unix side with /bin/ln through the names Wine maps.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"

namespace dx::test {

// Wine's own exports for mapping between Windows and Unix file names; absent on Windows. Both
// return a buffer from the process heap.
using UnixFileNameFn = char*(__cdecl*)(const wchar_t*);
using DosFileNameFn = wchar_t*(__cdecl*)(const char*);

template <class Fn>
inline Fn wineExport(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

inline bool underWine() {
    return wineExport<UnixFileNameFn>("wine_get_unix_file_name") != nullptr;
}

inline std::string unixFileName(const std::string& windowsPath) {
    const auto toUnix = wineExport<UnixFileNameFn>("wine_get_unix_file_name");
    char* name = toUnix(toWide(windowsPath).c_str());
    if (name == nullptr)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

inline std::wstring dosFileName(const char* unixPath) {
    const auto toDos = wineExport<DosFileNameFn>("wine_get_dos_file_name");
    wchar_t* name = toDos(unixPath);
    if (name == nullptr)
        return {};
    std::wstring result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

inline bool visible(const std::string& path) {
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Starts a Unix program under Wine (Wine executes a non-PE image as a Unix process) and waits
// until `done` holds: Wine hands back no process handle for a Unix process, so its effect is
// what can be waited for.
template <class Done>
bool runUnix(const char* program, const std::vector<std::string>& args, Done done) {
    std::wstring commandLine = L"\"" + toWide(program) + L"\"";
    for (const std::string& arg : args)
        commandLine += L" \"" + toWide(arg) + L"\"";
    const std::wstring image = dosFileName(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(image.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    if (process.hThread != nullptr)
        CloseHandle(process.hThread);
    if (process.hProcess != nullptr)
        CloseHandle(process.hProcess);
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

// A symbolic link made for a test and removed when the test ends (the target stays). Under Wine it
// is a Unix link made with `ln -s`, which is what Wine 8 shows as a link (its CreateSymbolicLinkW
// leaves an unreadable entry); it is removed with `rm`, because deleting it through Wine deletes
// the target instead. On Windows it is made with CreateSymbolicLinkW.
class TestLink {
  public:
    // Empty when the link cannot be made here; `why` tells the reason.
    static std::optional<TestLink> make(const std::string& target, const std::string& link,
                                        bool isDirectory, std::string& why) {
        if (underWine()) {
            const std::string unixTarget = unixFileName(target);
            const std::string unixLink = unixFileName(link);
            if (unixTarget.empty() || unixLink.empty()) {
                why = "no Unix name for " + link;
                return std::nullopt;
            }
            if (!runUnix("/bin/ln", {"-s", unixTarget, unixLink}, [&] { return visible(link); })) {
                why = "ln -s did not make " + unixLink;
                return std::nullopt;
            }
            return TestLink(link, unixLink);
        }
        DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        if (isDirectory)
            flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
        if (!CreateSymbolicLinkW(toWide(link).c_str(), toWide(target).c_str(), flags)) {
            why = "CreateSymbolicLinkW failed with " + std::to_string(GetLastError()) +
                  " (needs developer mode or the privilege)";
            return std::nullopt;
        }
        return TestLink(link, {});
    }

    TestLink(TestLink&& other) noexcept
        : path_(std::move(other.path_)), unixPath_(std::move(other.unixPath_)) {
        other.path_.clear();
    }
    TestLink(const TestLink&) = delete;
    TestLink& operator=(const TestLink&) = delete;
    TestLink& operator=(TestLink&&) = delete;

    ~TestLink() {
        if (path_.empty())
            return;
        if (!unixPath_.empty()) {
            if (!runUnix("/bin/rm", {"-f", unixPath_}, [&] { return !visible(path_); }))
                ADD_FAILURE() << "cannot remove test link " << unixPath_;
        } else {
            const std::wstring wide = toWide(path_);
            if (!RemoveDirectoryW(wide.c_str()))
                DeleteFileW(wide.c_str());
        }
    }

  private:
    TestLink(std::string path, std::string unixPath)
        : path_(std::move(path)), unixPath_(std::move(unixPath)) {}
    std::string path_;
    std::string unixPath_;
};

}  // namespace dx::test
