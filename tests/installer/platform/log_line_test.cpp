/*
 * Checks the text of installer log lines in two stages: formatLogLine builds one line from a time,
 * process id, event and detail, and redactProfileFolder replaces the user's profile folder with
 * %USERPROFILE%. The tests compare exact strings, so a change to the spacing, the line ending or
 * the cut mark shows up here.
 */
#include "installer/platform/log_line.h"

#include <gtest/gtest.h>

namespace dx {
namespace {

TEST(LogLineTest, LineForm) {
    const LogTime time{2024, 3, 7, 9, 5, 1};
    const struct {
        const char* name;
        std::string_view event;
        std::string detail;
        std::string expected;
    } cases[] = {
        {"plain", "service_call", "method=CheckStatus ms=12",
         "2024-03-07T09:05:01Z pid=4242 event=service_call method=CheckStatus ms=12\r\n"},
        {"empty detail keeps its space", "startup", "",
         "2024-03-07T09:05:01Z pid=4242 event=startup \r\n"},
        {"line breaks inside a detail", "error", "satır 1\r\nsatır\t2",
         "2024-03-07T09:05:01Z pid=4242 event=error satır 1  satır 2\r\n"},
    };
    // Each of \r, \n and \t becomes one space, so "\r\n" leaves two, and one entry stays on one
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatLogLine(time, 4242, c.event, c.detail), c.expected);
    }
}

TEST(LogLineTest, LongDetailIsCutAtACharacterBoundary) {
    // "ş" is two bytes; the limit falls inside the last one.
    std::string detail(kMaxLogDetailBytes - 1, 'a');
    detail += "şşş";
    const std::string line = formatLogLine({}, 1, "e", detail);
    // After the letters one byte of the limit is left and "ş" needs two, so no "ş" is kept and "…"
    // follows the last 'a'.
    const std::string expectedTail = std::string(kMaxLogDetailBytes - 1, 'a') + "…\r\n";
    ASSERT_GE(line.size(), expectedTail.size());
    EXPECT_EQ(line.substr(line.size() - expectedTail.size()), expectedTail);
}

TEST(LogLineTest, ProfileFolderIsRedacted) {
    const std::string_view profile = "C:\\Users\\Ali";
    // A match ignores case and accepts '/', '\' or a doubled '\', but must end at a name boundary:
    // "Alican" continues the name "Ali" and stays.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"C:\\Users\\Ali\\Desktop\\x.zip", "%USERPROFILE%\\Desktop\\x.zip"},
        {"path=c:/users/ali/AppData", "path=%USERPROFILE%/AppData"},
        {"\"C:\\\\Users\\\\ALI\\\\Desktop\"", "\"%USERPROFILE%\\\\Desktop\""},
        {"open C:\\Users\\Ali: denied", "open %USERPROFILE%: denied"},
        {"C:\\Users\\Ali", "%USERPROFILE%"},
        {"C:\\Users\\Alican\\x", "C:\\Users\\Alican\\x"},
        {"a C:\\Users\\Ali b C:\\Users\\Ali\\c", "a %USERPROFILE% b %USERPROFILE%\\c"},
        {"D:\\Games\\MW19", "D:\\Games\\MW19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(redactProfileFolder(c.text, profile), c.expected);
    }
    EXPECT_EQ(redactProfileFolder("C:\\Users\\Ali\\x", "C:\\Users\\Ali\\"), "%USERPROFILE%\\x");
    EXPECT_EQ(redactProfileFolder("C:\\x", ""), "C:\\x");
    // A bare drive root as profile replaces nothing.
    EXPECT_EQ(redactProfileFolder("C:\\x", "C:\\"), "C:\\x");
}

}  // namespace
}  // namespace dx
