// Windows system errors as installer errors.
//
// The texts read like Go's os.PathError: "<operation> <path>: <system message>", for example
// "open C:\Games\MW19\ModernWarfare.exe: The process cannot access the file because it is being
// used by another process." The error keeps the code, so isSharingViolation and the other class
// tests see it through any wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"

namespace dx {

// The system's text for a Windows error code: in US English when the system has it, otherwise in
// the system's own language, without the trailing line break; "winapi error #<code>" when the
// system has no text for the code.
std::string systemMessage(uint32_t code);

// A system error for `operation` on `path` (UTF-8). Without a path the text is
// "<operation>: <system message>".
Error systemError(uint32_t code, std::string_view operation, std::string_view path);

// systemError with the calling thread's last error (GetLastError). Call it straight after the
// failed Windows call, before anything that may change the last error.
Error lastSystemError(std::string_view operation, std::string_view path);

}  // namespace dx
