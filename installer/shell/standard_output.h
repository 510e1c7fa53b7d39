// Writing a line to the standard output of a GUI program: the handle it inherited when there is
// one (a pipe, a file, or under Wine the terminal, where attaching to the parent's console fails
// with error 6 but the inherited handle works), otherwise the console of the parent process.
#pragma once

#include <string_view>

namespace dx {

// Writes `line` and a line feed; false when there is nowhere to write it.
bool writeStandardOutputLine(std::string_view line);

}  // namespace dx
