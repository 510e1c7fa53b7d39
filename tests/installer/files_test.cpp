#include "installer/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

// Wine's own exports for mapping between Windows and Unix file names; absent on Windows. Both
// return a buffer from the process heap.
using UnixFileNameFn = char*(__cdecl*)(const wchar_t*);
using DosFileNameFn = wchar_t*(__cdecl*)(const char*);

template <class Fn>
Fn wineExport(const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

bool underWine() {
    return wineExport<UnixFileNameFn>("wine_get_unix_file_name") != nullptr;
}

std::string unixFileName(const std::string& windowsPath) {
    const auto toUnix = wineExport<UnixFileNameFn>("wine_get_unix_file_name");
    char* name = toUnix(toWide(windowsPath).c_str());
    if (name == nullptr)
        return {};
    std::string result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::wstring dosFileName(const char* unixPath) {
    const auto toDos = wineExport<DosFileNameFn>("wine_get_dos_file_name");
    wchar_t* name = toDos(unixPath);
    if (name == nullptr)
        return {};
    std::wstring result(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

bool visible(const std::string& path) {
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

struct Expected {
    bool isDirectory;
    bool isLink;
    uint64_t size;  // checked for files only
};

struct StatCase {
    std::string_view name;
    std::string_view relative;
    bool needsLink;
    // Expected status with links followed and not followed; nullopt for a missing path.
    std::optional<Expected> followed;
    std::optional<Expected> notFollowed;
    uint32_t missingCode;  // the Windows error of a missing path
};

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("plain.txt", "hello");
        dir_.write("folder/inner.txt", "inner file");
        dir_.write("Çağrı Kaydı/Şöför ılık.txt", "Türkçe");
    }

    // Makes file-link -> plain.txt and folder-link -> folder. False (with the test skipped) when
    // this machine cannot make links; under Wine it always can.
    bool makeLinks() {
        for (auto [target, link, isDirectory] : {std::tuple{"plain.txt", "file-link", false},
                                                 std::tuple{"folder", "folder-link", true}}) {
            std::string why;
            auto made = TestLink::make(dir_.str(target), dir_.str(link), isDirectory, why);
            if (!made) {
                if (underWine())
                    ADD_FAILURE() << why;
                return false;
            }
            links_.push_back(std::move(*made));
        }
        return true;
    }

    test::TempDir dir_;
    std::vector<TestLink> links_;  // removed before dir_
};

TEST_F(FilesTest, StatusOfFilesFoldersAndMissingPaths) {
    const bool wine = underWine();
    const StatCase cases[] = {
        {"file", "plain.txt", false, Expected{false, false, 5}, Expected{false, false, 5}, 0},
        {"folder", "folder", false, Expected{true, false, 0}, Expected{true, false, 0}, 0},
        {"folder with trailing separator", "folder\\", false, Expected{true, false, 0},
         Expected{true, false, 0}, 0},
        {"Turkish letters and spaces", "Çağrı Kaydı/Şöför ılık.txt", false,
         Expected{false, false, 8}, Expected{false, false, 8}, 0},
        {"Turkish folder", "Çağrı Kaydı", false, Expected{true, false, 0}, Expected{true, false, 0},
         0},
        {"missing file", "missing.txt", false, std::nullopt, std::nullopt, ERROR_FILE_NOT_FOUND},
        {"missing parent folder", "nowhere/missing.txt", false, std::nullopt, std::nullopt,
         ERROR_PATH_NOT_FOUND},
        // Wine 8 does not show a Unix link to a file as a reparse point (measured): not followed,
        // it looks like its target there. Windows reports the link, whose own size is 0.
        {"link to a file", "file-link", true, Expected{false, false, 5},
         wine ? Expected{false, false, 5} : Expected{false, true, 0}, 0},
        {"link to a folder", "folder-link", true, Expected{true, false, 0}, Expected{true, true, 0},
         0},
        // Only the last element is reported as a link; earlier ones are passed through.
        {"file below a folder link", "folder-link/inner.txt", true, Expected{false, false, 10},
         Expected{false, false, 10}, 0},
        {"missing file below a folder link", "folder-link/missing.txt", true, std::nullopt,
         std::nullopt, ERROR_FILE_NOT_FOUND},
    };
    const bool haveLinks = makeLinks();
    if (HasFailure())
        return;

    for (const StatCase& c : cases) {
        if (c.needsLink && !haveLinks)
            continue;
        const std::string path = dir_.str(c.relative);
        for (FollowLinks follow : {FollowLinks::yes, FollowLinks::no}) {
            SCOPED_TRACE(std::string(c.name) +
                         (follow == FollowLinks::yes ? ", followed" : ", not followed"));
            const std::optional<Expected>& expected =
                follow == FollowLinks::yes ? c.followed : c.notFollowed;
            const Result<FileStatus> status = statPath(path, follow);
            if (!expected) {
                ASSERT_FALSE(status.has_value());
                EXPECT_EQ(status.error().systemCode(), c.missingCode);
                EXPECT_TRUE(isNotExist(status.error()));
                const std::string lead =
                    std::string(follow == FollowLinks::yes ? "CreateFile "
                                                           : "GetFileAttributesEx ") +
                    path + ": ";
                EXPECT_TRUE(status.error().text().starts_with(lead)) << status.error().text();
                EXPECT_GT(status.error().text().size(), lead.size()) << "no system message";
                continue;
            }
            ASSERT_TRUE(status.has_value()) << status.error().text();
            EXPECT_EQ(status->isDirectory, expected->isDirectory);
            EXPECT_EQ(status->isLink, expected->isLink);
            EXPECT_EQ(status->isReparsePoint, expected->isLink);
            if (expected->isLink) {
                // Wine reads the tag of a Unix link as 0.
                EXPECT_EQ(status->reparseTag, wine ? 0u : IO_REPARSE_TAG_SYMLINK);
            } else {
                EXPECT_EQ(status->reparseTag, 0u);
            }
            if (!expected->isDirectory) {
                EXPECT_EQ(status->size, expected->size);
            }
        }
        EXPECT_EQ(existsAsFile(path), c.followed.has_value() && !c.followed->isDirectory) << c.name;
    }
    if (!haveLinks)
        GTEST_SKIP() << "symbolic links cannot be made on this machine";
}

TEST(FilesErrorTest, PathWithNulIsRejectedNotTruncated) {
    test::TempDir dir;
    dir.write("a", "x");
    // Truncated at the NUL this would name the existing file "a".
    const std::string path = dir.str("a") + std::string("\0b", 2);
    for (FollowLinks follow : {FollowLinks::yes, FollowLinks::no}) {
        const Result<FileStatus> status = statPath(path, follow);
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error().systemCode(), uint32_t{ERROR_INVALID_NAME});
        EXPECT_FALSE(isNotExist(status.error()));
    }
    EXPECT_FALSE(existsAsFile(path));
}

}  // namespace
}  // namespace dx
