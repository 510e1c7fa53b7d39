// Windows command lines for the programs that tests (and the check kit's runner) start: each
// argument quoted the way the C runtime's parser (and CommandLineToArgvW) reads it back.
#pragma once

#include <string>
#include <vector>

namespace dx::test {

std::wstring quoteArgument(const std::wstring& argument);
// The program followed by the arguments, each quoted.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace dx::test
