// The installer's log (Windows): "installer.log" in the folder the loader keeps its own log in
// (%LOCALAPPDATA%\Dorvex\MW19), one line per event in the loader log's form (log_line.h), so that
// support reads both with one reader.
//
// Every line passes through redactProfileFolder with the player's profile folder (USERPROFILE).
// Lines of this process never interleave: one lock covers the open, the size query, the rotation
// and the one write of a whole line. The file is opened per line for appending with full sharing,
// so a support bundle can read it while it is written; another installer process appending at
// the same moment adds its whole line before or after ours (one append write each).
//
// Bounded: a line that would take the file beyond the limit (1 MiB) first moves it to
// "installer.1.log" (replacing the older one) and starts a new file; when that move fails (another
// program holds the old file without delete sharing) the file is emptied instead, so it never
// grows without bound.
//
// Logging never fails an operation: every failure (no LOCALAPPDATA, folder not creatable, file in
// use, disk full) drops the line silently.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

inline constexpr uint64_t kInstallerLogLimit = 1024 * 1024;
inline constexpr std::string_view kInstallerLogName = "installer.log";
inline constexpr std::string_view kInstallerOldLogName = "installer.1.log";
inline constexpr std::string_view kLoaderLogName = "loader.log";

// The folder of both logs: %LOCALAPPDATA%\Dorvex\MW19; empty when LOCALAPPDATA is not set.
std::string logFolder();

// One log file: `folder`\installer.log, rotated past `limit` bytes.
class InstallerLog {
  public:
    explicit InstallerLog(std::string folder, uint64_t limit = kInstallerLogLimit);
    // Writes one line (creating the folder and its parents when missing).
    void write(std::string_view event, std::string_view detail) const;
    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
    std::string oldPath_;
    uint64_t limit_;
};

// Writes one line to the process's log in logFolder() (read anew for every line).
void logEvent(std::string_view event, std::string_view detail);

// An error as the log writes it: its text in quotes, then each cause whose text the one before it
// does not already hold (" <- " before each), then "win32=<code>" for the first system error of
// the chain.
std::string describeError(const Error& error);

// logEvent with `detail` (may be empty) followed by "error=" and describeError(error).
void logError(std::string_view event, std::string_view detail, const Error& error);

}  // namespace dx
