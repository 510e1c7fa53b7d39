/*
 * Exercises the loader's two logs by writing real files and comparing their bytes with exact
 * sizes, texts or patterns. A test makes a temporary folder, points LOCALAPPDATA at it, calls the
 * logging functions and reads back what landed below that folder. The environment variable belongs
 * to the whole process, so it is set before the first log call and put back when the scope ends.
 * The Bink failure log does not follow that variable, so its test has to delete the file itself.
 */
#include "loader/log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "tests/support/temp_dir.h"

namespace dx::loader {
namespace {

// Points LOCALAPPDATA at a test folder for the life of the object.
class ScopedLocalAppData {
  public:
    explicit ScopedLocalAppData(const std::string& folder) {
        wchar_t old[32768];
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32768);
        // On success the call returns the length without the terminator, and for a buffer that is
        // too small the size needed. Only a result strictly between the two bounds is therefore a
        // complete value; 0 leaves old_ without one.
        if (length > 0 && length < 32768)
            old_ = std::wstring(old, length);
        SetEnvironmentVariableW(L"LOCALAPPDATA", toWide(folder).c_str());
    }
    ~ScopedLocalAppData() {
        // A null value deletes the variable, so a process that began without LOCALAPPDATA is left
        // without it again.
        SetEnvironmentVariableW(L"LOCALAPPDATA", old_ ? old_->c_str() : nullptr);
    }

  private:
    std::optional<std::wstring> old_;
};

const std::string kLogPath = "Dorvex\\MW19\\loader.log";

std::string pidText() {
    return std::to_string(GetCurrentProcessId());
}

// The detail that makes a line of exactly `lineLength` bytes for this event.
std::string detailForLine(const std::string& event, size_t lineLength) {
    // Counts what surrounds the detail; the last 1 + 2 are the space before it and the CR LF. With
    // a four-digit pid and "font_patched" this is 25 + 4 + 7 + 12 + 3 = 51, so a line of 511 bytes
    // gets 460 letters. lineLength must not be below this sum, because the unsigned subtraction
    // would wrap.
    const size_t fixed = std::string("2026-01-01T00:00:00Z pid=").size() + pidText().size() +
                         std::string(" event=").size() + event.size() + 1 + 2;
    return std::string(lineLength - fixed, 'x');
}

const std::regex& linePattern() {
    // Built once and shared by later calls. The detail may hold neither CR nor LF, so two lines
    // run together cannot pass a full match as one.
    static const std::regex pattern(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ pid=\d+ event=[a-z_]+ [^\r\n]*\r\n)");
    return pattern;
}

TEST(LoaderLogTest, FirstLineCreatesTheFoldersAndHasTheLineFormat) {
    test::TempDir dir;
    // Turkish letters in the folder: the path goes through the wide API untouched.
    const std::string appData = dir.str("Kullanıcı Verisi");
    std::filesystem::create_directory(test::fromUtf8(appData));
    ScopedLocalAppData env(appData);

    logEvent(kLogTag, "session_start", "core=1.1.1 patch=v1.0.10");

    const std::string log = dir.read("Kullanıcı Verisi\\" + kLogPath);
    const std::regex expected(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ pid=)" + pidText() +
                              R"( event=session_start core=1\.1\.1 patch=v1\.0\.10\r\n)");
    EXPECT_TRUE(std::regex_match(log, expected)) << log;
}

TEST(LoaderLogTest, EmptyDetailEndsInOneSpaceAndCrLf) {
    test::TempDir dir;
    ScopedLocalAppData env(dir.str());
    logEvent(kLogTag, "catalog_load_failed", "");
    const std::string log = dir.read(kLogPath);
    const std::string end = "pid=" + pidText() + " event=catalog_load_failed \r\n";
    // Must stop the test here: with a shorter log the subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST(LoaderLogTest, LineLengthLimit) {
    struct Case {
        size_t lineLength;
        bool written;
    };
    // 511 bytes is the longest line accepted. From 512 on, the expected size is 0 because the line
    // is dropped whole, not cut to fit.
    for (const Case c : {Case{511, true}, Case{512, false}, Case{700, false}}) {
        test::TempDir dir;
        ScopedLocalAppData env(dir.str());
        logEvent(kLogTag, "font_patched", detailForLine("font_patched", c.lineLength).c_str());
        const std::string log = dir.read(kLogPath);
        EXPECT_EQ(log.size(), c.written ? c.lineLength : 0) << "line of " << c.lineLength;
    }
}

TEST(LoaderLogTest, LogRestartsWhenTheLineWouldPassOneMebibyte) {
    struct Case {
        size_t existing;
        bool restarts;
    };
    // 1,048,476 + 100 is exactly 1 MiB, which still fits.
    for (const Case c : {Case{1'048'500, true}, Case{1'048'476, false}}) {
        test::TempDir dir;
        ScopedLocalAppData env(dir.str());
        const std::string old(c.existing, 'o');
        dir.write(kLogPath, old);
        logEvent(kLogTag, "scanner_alive", detailForLine("scanner_alive", 100).c_str());
        const std::string log = dir.read(kLogPath);
        // 1,048,500 + 100 is 1,048,600, past the limit of 1,048,576, so the old content goes and
        // the new line stands alone. In the other case the old bytes must remain unchanged in
        // front of it.
        if (c.restarts) {
            ASSERT_EQ(log.size(), 100u);
            EXPECT_TRUE(std::regex_match(log, linePattern()));
        } else {
            ASSERT_EQ(log.size(), c.existing + 100);
            EXPECT_EQ(log.compare(0, old.size(), old), 0);
            EXPECT_TRUE(std::regex_match(log.substr(c.existing), linePattern()));
        }
    }
}

TEST(LoaderLogTest, NoLocalAppDataWritesNothingAndDoesNotFail) {
    test::TempDir dir;
    // Still needed although the test overwrites the variable twice: its destructor restores the
    // value from before the test.
    ScopedLocalAppData env(dir.str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    logEvent(kLogTag, "session_start", "");
    // A folder name of 259 characters plus "\Dorvex" does not fit the 260-character path.
    SetEnvironmentVariableW(L"LOCALAPPDATA", toWide(dir.str() + std::string(259, 'a')).c_str());
    logEvent(kLogTag, "session_start", "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LoaderLogTest, ConcurrentWritersKeepEveryLineWhole) {
    test::TempDir dir;
    ScopedLocalAppData env(dir.str());
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    auto writer = [](char name) {
        for (int i = 0; i < kLines; ++i) {
            const std::string detail = std::string(1, name) + std::to_string(i) +
                                       std::string(150, name);  // long lines widen the window
            logEvent(kLogTag, "scanner_alive", detail.c_str());
        }
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back(writer, static_cast<char>('a' + w));
    // The log is read only after the writers have ended, so the count at the end covers their
    // whole output.
    for (std::thread& t : writers)
        t.join();

    std::istringstream log(dir.read(kLogPath));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(log, line, '\n')) {
        // getline removes the LF, which the pattern and the rebuilt detail both expect.
        line += '\n';
        ASSERT_TRUE(std::regex_match(line, linePattern())) << line;
        // Each detail is the writer's letter, the line number, then 150 letters.
        const std::string detail = line.substr(line.find("event=scanner_alive ") + 20);
        // stoi stops at the first letter after the digits, so "b17bbb..." gives 17 and is rebuilt
        // as "b", "17", 150 times "b" and CR LF. Bytes mixed in from another writer make the two
        // differ.
        const std::string rebuilt = detail.substr(0, 1) +
                                    std::to_string(std::stoi(detail.substr(1))) +
                                    std::string(150, detail[0]) + "\r\n";
        EXPECT_EQ(detail, rebuilt);
        EXPECT_TRUE(seen.insert(detail).second) << "line written twice: " << line;
    }
    // No writer of this process loses a line.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters * kLines));
}

// The failure log lies beside the module that holds the logging code: the test program here.
std::filesystem::path binkFailureLog() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"dx_mw19_bink_fail.log";
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as written, which the patterns check. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(LoaderLogTest, BinkFailureGoesToBothLogs) {
    test::TempDir dir;
    ScopedLocalAppData env(dir.str());
    const auto failLog = binkFailureLog();
    // Both messages are appended to one file and the pattern must match all of it, so lines left
    // from an earlier run would break the match.
    std::filesystem::remove(failLog);

    logBinkFailure("LoadLibraryExW failed for original bink", 126,
                   L"C:\\Oyunlar\\Çağrı\\.dx-backup\\bink2w64.dll");
    // A null path is allowed and shows up as an empty "path=" in the failure log. The event log
    // carries no path for either call.
    logBinkFailure("buffer allocation failed", 0, nullptr);

    const std::string events = dir.read(kLogPath);
    const std::regex expectedEvents(
        R"([^\n]* event=bink_failure operation="LoadLibraryExW failed for original bink" win32=126\r\n)"
        R"([^\n]* event=bink_failure operation="buffer allocation failed" win32=0\r\n)");
    EXPECT_TRUE(std::regex_match(events, expectedEvents)) << events;

    const std::string failures = readFile(failLog);
    // Deleted as soon as it is read, so the file does not stay beside the test program even when
    // the match fails.
    std::filesystem::remove(failLog);
    const std::regex expectedFailures(
        R"(\[\d+\] BINK_FAIL: LoadLibraryExW failed for original bink \(err=126, )"
        R"(path=C:\\Oyunlar\\Çağrı\\\.dx-backup\\bink2w64\.dll\)\r\n)"
        R"(\[\d+\] BINK_FAIL: buffer allocation failed \(err=0, path=\)\r\n)");
    EXPECT_TRUE(std::regex_match(failures, expectedFailures)) << failures;
}

}  // namespace
}  // namespace dx::loader
