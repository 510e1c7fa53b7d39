#include "installer/platform/winerror.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "common/win32_handles.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

using test::TempDir;

HANDLE openFile(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(toWide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The parts of a system message every error text must keep: present, without the line break
// FormatMessage ends it with, with its final period.
void expectCleanMessage(const std::string& message) {
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), '\r');
    EXPECT_EQ(message.back(), '.');
    EXPECT_TRUE(isValidUtf8(message));
    EXPECT_EQ(message.find("winapi error"), std::string::npos);
}

TEST(WinErrorTest, RealFailuresKeepTheirClassThroughWrapping) {
    TempDir dir;
    dir.write("Kurulum İşlemi — ığüşöç/Oyun.exe", "game");
    const std::string held = dir.str("Kurulum İşlemi — ığüşöç/Oyun.exe");
    // A folder opened as a file is refused with access denied, on Windows and under Wine alike
    // (a read-only file is not: the tests may run as root, whom Wine lets write it).
    const std::string folder = dir.str("Kurulum İşlemi — ığüşöç");

    ScopedHandle holder(openFile(held, GENERIC_READ | GENERIC_WRITE, 0));
    ASSERT_TRUE(holder.valid()) << GetLastError();

    struct Case {
        std::string path;
        uint32_t code;
        bool sharing;
        bool denied;
    };
    const Case cases[] = {
        {held, kErrorSharingViolation, true, false},
        {folder, kErrorAccessDenied, false, true},
        {dir.str("Kurulum İşlemi — ığüşöç/Yok.exe"), kErrorFileNotFound, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedHandle file(openFile(c.path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        ASSERT_FALSE(file.valid());
        const Error error = lastSystemError("open", c.path);
        EXPECT_EQ(error.systemCode(), c.code);

        const std::string prefix = "open " + c.path + ": ";
        ASSERT_TRUE(error.text().starts_with(prefix)) << error.text();
        expectCleanMessage(error.text().substr(prefix.size()));
        EXPECT_EQ(error.text().substr(prefix.size()), systemMessage(c.code));

        const Error wrapped = errorf("installing the patch into %q: %w", "MW19 — Türkçe", error);
        EXPECT_EQ(wrapped.systemCode(), 0u);
        EXPECT_EQ(isSharingViolation(wrapped), c.sharing);
        EXPECT_EQ(isAccessDenied(wrapped), c.denied);
        EXPECT_EQ(isNotExist(wrapped), c.code == kErrorFileNotFound);
        EXPECT_EQ(wrapped.text(), "installing the patch into \"MW19 — Türkçe\": " + error.text());
    }
}

TEST(WinErrorTest, TextForms) {
    const std::string path = R"(C:\Oyunlar\Çağrı — İŞLEM\ığüşöç.exe)";
    struct Case {
        uint32_t code;
        const char* operation;
        std::string path;
        std::string prefix;
    };
    const Case cases[] = {
        {kErrorSharingViolation, "open", path, "open " + path + ": "},
        {kErrorLockViolation, "read", path, "read " + path + ": "},
        {kErrorDiskFull, "write", path, "write " + path + ": "},
        // Without a path the operation alone names what failed.
        {kErrorAccessDenied, "RegOpenKeyEx", "", "RegOpenKeyEx: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const Error error = systemError(c.code, c.operation, c.path);
        EXPECT_EQ(error.systemCode(), c.code);
        EXPECT_EQ(error.cause(), nullptr);
        ASSERT_TRUE(error.text().starts_with(c.prefix)) << error.text();
        expectCleanMessage(error.text().substr(c.prefix.size()));
    }

    // The last error is taken as it stands, so a code the system has no text for still shows.
    SetLastError(0xDEADBEEF);
    const Error unknown = lastSystemError("hash", path);
    EXPECT_EQ(unknown.systemCode(), 0xDEADBEEFu);
    EXPECT_EQ(unknown.text(), "hash " + path + ": winapi error #3735928559");
}

}  // namespace
}  // namespace dx
