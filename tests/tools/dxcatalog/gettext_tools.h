// gettext's own tools (msgfmt, msgmerge) run on files the catalog tools write: translators open
// and merge them with these, so they must accept them. Host tree only (gettext is installed by
// scripts/bootstrap).
#pragma once

#ifndef _WIN32
#include <cstdio>
#include <string>

namespace dx::test {

// Runs a shell command; its output and error output together, and its exit status.
inline std::string runCommand(const std::string& command, int& status) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return "could not start: " + command;
    }
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

// msgfmt's checks on a PO file: its messages (empty when it has nothing to say), or a note when it
// failed without one.
inline std::string msgfmtCheck(const std::string& file) {
    int status = 0;
    std::string messages = runCommand("msgfmt -c -o /dev/null '" + file + "'", status);
    if (status != 0 && messages.empty())
        messages = "msgfmt failed";
    return messages;
}

}  // namespace dx::test
#endif
