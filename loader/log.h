// The loader's two logs (Windows only).
//
// Event log: %LOCALAPPDATA%\Dorvex\<tag>\loader.log, one ASCII line per event:
//   "YYYY-MM-DDThh:mm:ssZ pid=<pid> event=<event> <detail>\r\n" (UTC; the space before the detail
//   is written also when the detail is empty). Lines longer than 511 characters are dropped. The
//   file is opened per line with read sharing only, so a second process writing at the same moment
//   loses its line instead of interleaving with the first; the writers of this process take turns
//   (one lock around open, write and close), so none of their lines is lost. A line that would
//   take the file beyond 1 MiB empties it first, so it holds the newest runs of the game.
//
// Video-library failure log: "dx_mw19_bink_fail.log" beside the loader DLL (the bare name, relative
//   to the current folder, when the DLL's own path is unknown), opened per line for appending with
//   read and write sharing and flushed, so concurrent lines are all kept. Every failure also goes
//   to the event log as a "bink_failure" line.
//
// Neither routine reports anything: a failure (no LOCALAPPDATA, folder not creatable, file in use,
// write error) silently drops the line. Neither keeps anything open between calls, and both may be
// called from any thread.
#pragma once

#include <cstdint>

namespace dx::loader {

// The tag of this game's event log folder.
inline constexpr const wchar_t* kLogTag = L"MW19";

// Appends one line to the event log. `detail` may be empty, never null.
void logEvent(const wchar_t* tag, const char* event, const char* detail);

// Records a failure to load the game's own video library: a "bink_failure" event line, then a line
// "[<tick ms>] BINK_FAIL: <operation> (err=<code>, path=<path>)\r\n" in the failure log. `path` may
// be null (written as empty).
void logBinkFailure(const char* operation, uint32_t code, const wchar_t* path);

}  // namespace dx::loader
