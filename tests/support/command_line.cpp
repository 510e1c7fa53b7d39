/*
 * Builds one command-line string from a program and its arguments, escaping quotes and backslashes
 * so that each argument survives parsing.
 */
#include "tests/support/command_line.h"

namespace dx::test {

std::wstring quoteArgument(const std::wstring& argument) {
    // An empty argument still gets quotes, or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they are literal.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line = quoteArgument(program);
    for (const std::wstring& argument : arguments)
        line += L" " + quoteArgument(argument);
    return line;
}

}  // namespace dx::test
