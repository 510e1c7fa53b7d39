// The installer's log on real files: its place beside the loader's log, rotation at its limit,
// whole lines from several threads, the profile folder written as %USERPROFILE%, and a folder that
// cannot be written.
#include "installer/platform/installer_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "installer/platform/log_line.h"
#include "installer/platform/winerror.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

const std::regex kLine(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ pid=\d+ event=(\S+) (.*))");

TEST(InstallerLogTest, LivesBesideTheLoadersLogWithTheProfileFolderRedacted) {
    test::TempDir dir;
    const test::ScopedEnvironment local("LOCALAPPDATA", dir.str("Local App Data"));
    const test::ScopedEnvironment profile("USERPROFILE", dir.str());
    EXPECT_EQ(logFolder(), dir.str("Local App Data\\Dorvex\\MW19"));
    logEvent("start", "folder=" + dir.str("Games\\MW19"));
    logError("install_failed", "root=" + dir.str("Games"),
             Error::wrap("yazma hatası: erişim yok",
                         systemError(5, "open", dir.str("Games\\bink2w64.dll"))));
    const std::vector<std::string> lines =
        linesOf(dir.read("Local App Data/Dorvex/MW19/installer.log"));
    ASSERT_EQ(lines.size(), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[1], "start");
    EXPECT_EQ(match[2], "folder=%USERPROFILE%\\Games\\MW19");
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine)) << lines[1];
    EXPECT_EQ(match[1], "install_failed");
    // The chain: the wrapper's text, the system error it wraps (its text is not in the wrapper's),
    // the system code.
    EXPECT_EQ(match[2],
              "root=%USERPROFILE%\\Games error=\"yazma hatası: erişim yok\" <- \"open "
              "%USERPROFILE%\\\\Games\\\\bink2w64.dll: " +
                  systemMessage(5) + "\" win32=5");
}

TEST(InstallerLogTest, RotatesAtItsLimit) {
    const std::string line = formatLogLine({}, GetCurrentProcessId(), "e", "");
    const struct {
        const char* name;
        uint64_t before;  // bytes in installer.log before the line
        bool rotates;
    } cases[] = {
        {"the line fills the log to its limit", kInstallerLogLimit - line.size(), false},
        {"one byte more", kInstallerLogLimit - line.size() + 1, true},
        {"an empty log takes a line longer than its limit", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("installer.1.log", "older");
        const std::string before(c.before, 'x');
        if (c.before > 0)
            dir.write("installer.log", before);
        // The last case writes to a log whose limit is smaller than one line.
        const InstallerLog log(dir.str(), c.before == 0 ? 10 : kInstallerLogLimit);
        log.write("e", "");
        const std::string now = dir.read("installer.log");
        ASSERT_GE(now.size(), line.size());
        const std::string written = now.substr(now.size() - line.size());
        EXPECT_TRUE(std::regex_match(written.substr(0, written.size() - 2), kLine)) << written;
        if (c.rotates) {
            EXPECT_EQ(now.size(), line.size());
            EXPECT_EQ(dir.read("installer.1.log"), before);
        } else {
            EXPECT_EQ(now.substr(0, now.size() - line.size()), before);
            EXPECT_EQ(dir.read("installer.1.log"), "older");
        }
    }
}

// `count` letters "ş" (two bytes each): lines of differing lengths with non-ASCII text.
std::string filler(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "ş";
    return text;
}

TEST(InstallerLogTest, FourThreadsWriteWholeLines) {
    test::TempDir dir;
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    // The 1,600 lines take about 310 KB: past the limit once, so the writers meet a rotation, and
    // within two files, so no line is dropped however the threads take turns (one after the other
    // fills both files with the last thread's lines alone).
    constexpr uint64_t kLimit = 192 * 1024;
    const InstallerLog log(dir.str(), kLimit);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.write("thread", "t=" + std::to_string(t) + " i=" + std::to_string(i) + " " +
                                        filler(40 + (i * 7 + t) % 60));
        });
    for (std::thread& thread : threads)
        thread.join();

    // The older file, then the current one: each thread's lines are whole, in order and all there.
    const std::string older = dir.read("installer.1.log");
    const std::string current = dir.read("installer.log");
    ASSERT_FALSE(older.empty());
    EXPECT_LE(older.size(), kLimit);
    EXPECT_LE(current.size(), kLimit);
    std::map<int, int> next;
    int seen = 0;
    for (const std::string& line : linesOf(older + current)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
        std::istringstream detail(match[2].str());
        std::string tText, iText, fill;
        detail >> tText >> iText >> fill;
        const int t = std::stoi(tText.substr(2));
        const int i = std::stoi(iText.substr(2));
        EXPECT_EQ(fill, filler(40 + (i * 7 + t) % 60)) << line;
        EXPECT_EQ(i, next[t]) << line;
        next[t] = i + 1;
        ++seen;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kLines) << "thread " << t;
    EXPECT_GT(seen, kThreads);
}

TEST(InstallerLogTest, AFolderThatCannotBeWrittenDropsTheLine) {
    test::TempDir dir;
    // A file where the product folder would be: the log folder cannot be created.
    dir.write("Dorvex", "not a folder");
    const test::ScopedEnvironment local("LOCALAPPDATA", dir.str());
    logEvent("start", "x");
    logError("e", "", Error("x"));
    EXPECT_EQ(dir.read("Dorvex"), "not a folder");
    const test::ScopedEnvironment none("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(logFolder(), "");
    logEvent("start", "x");  // nothing to write to, and no failure
}

}  // namespace
}  // namespace dx
