// The form of one line of the installer's log, the same as the loader's log so that one reader
// reads both:
//     "YYYY-MM-DDThh:mm:ssZ pid=<pid> event=<event> <detail>\r\n"
// (UTC; the space before the detail is written also when the detail is empty). Platform-free, so
// the host tree's sanitizers run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dx {

// The written form of the player's profile folder.
inline constexpr std::string_view kProfileFolderMark = "%USERPROFILE%";

// A detail longer than this is cut (at a character boundary) and ends in "…".
inline constexpr size_t kMaxLogDetailBytes = 4000;

struct LogTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The line for one event. Line breaks, tabs and other control characters of `event` and `detail`
// become spaces, so a line is always one line; the detail is cut as above.
std::string formatLogLine(const LogTime& time, uint32_t pid, std::string_view event,
                          std::string_view detail);

// `text` with every occurrence of the profile folder `profile` written as %USERPROFILE%: ASCII
// letters compared without regard to case, "\" and "/" as the same separator, and also in the
// escaped form in which quoted texts and JSON write it (every "\" doubled). An occurrence counts
// only where the folder's name ends (a separator, a character no file name holds, a quote, white
// space, a control character, one of ",;)]}" or the end of the text follows), so "C:\Users\ali"
// does not touch "C:\Users\alican". Nothing changes when `profile` is shorter than 3 characters (no
// profile folder is known).
std::string redactProfileFolder(std::string_view text, std::string_view profile);

}  // namespace dx
