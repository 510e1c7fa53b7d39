/*
 * Checks that a file held by a helper process gives the real Windows errors, and that quoted
 * arguments come back unchanged from the system's parser. The holding tests take a file in a
 * temporary folder and then probe it from this process. The first probe needs a live holder, and
 * the second comes only after its release.
 */
#include "tests/support/file_holder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include "common/utf.h"
#include "tests/support/temp_dir.h"

namespace dx::test {
namespace {

// What a plain open-and-lock of the held file meets: the error of CreateFileW, or of LockFileEx
// on byte 0 when the open succeeds; 0 when both succeed.
DWORD openAndLock(const std::string& path) {
    // The share flags must allow the holder's own read and write access, or the open would fail in
    // LockByte0 mode and the lock would never be tried.
    HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    OVERLAPPED at{};
    DWORD result = 0;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        result = GetLastError();
    else
        UnlockFileEx(file, 0, 1, 0, &at);
    // Closed after the error code is stored, since a later call may change the last error.
    CloseHandle(file);
    return result;
}

TEST(FileHolder, CausesRealSharingAndLockViolationsUntilReleased) {
    struct Case {
        FileHolder::Mode mode;
        DWORD expected;
    };
    for (const Case c : {Case{FileHolder::Mode::Exclusive, ERROR_SHARING_VIOLATION},
                         Case{FileHolder::Mode::LockByte0, ERROR_LOCK_VIOLATION}}) {
        TempDir dir;
        const std::string path = utf8(dir.write("Oyun Klasörü/bink2w64 ğş.dll", "MZ"));
        {
            FileHolder holder(path, c.mode);
            ASSERT_TRUE(holder.holding());
            EXPECT_EQ(openAndLock(path), c.expected);
            holder.release();
            EXPECT_EQ(openAndLock(path), 0u);
        }
    }
}

TEST(FileHolder, ReportsAHelperThatCannotHoldTheFile) {
    TempDir dir;
    bool holding = true;
    // The default Exclusive mode opens existing files only, so a name that was never written makes
    // the helper fail.
    EXPECT_NONFATAL_FAILURE(
        {
            FileHolder holder(dir.str("missing.dll"));
            holding = holder.holding();
        },
        "could not hold");
    EXPECT_FALSE(holding);
}

TEST(QuoteArgument, SurvivesTheCommandLineParser) {
    const std::wstring arguments[] = {L"plain",     L"with space", L"",        L"trailing\\",
                                      L"C:\\a b\\", L"q\"uote",    L"a\\\\\"b"};
    for (const std::wstring& argument : arguments) {
        // A program name comes first because CommandLineToArgvW parses the first word by different
        // rules. A count of 2 shows that an empty argument is kept and spaces do not split one.
        const std::wstring line = L"program.exe " + quoteArgument(argument);
        int count = 0;
        LPWSTR* parsed = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(count, 2) << fromWide(line);
        EXPECT_EQ(std::wstring(parsed[1]), argument) << fromWide(line);
        LocalFree(parsed);
    }
}

}  // namespace
}  // namespace dx::test
