// Real symbolic links for the file, install-safety and discovery tests. Wine cannot make them
// itself, so they are made from the Unix side with /bin/ln through the names Wine maps.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/support/wine_unix.h"

namespace dx::test {

inline bool visible(const std::string& path) {
    return GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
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
