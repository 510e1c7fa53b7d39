/*
 * Holds a file from a second process for as long as a FileHolder needs it. The constructor starts
 * the helper program from the test's own folder, with pipes as its standard streams, and blocks
 * until it reports one line. Closing the helper's input later is the signal to let go. Failures
 * are recorded as test failures and leave holding_ false rather than throwing.
 */
#include "tests/support/file_holder.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace dx::test {

std::wstring testProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/"));
}

FileHolder::FileHolder(const std::string& pathUtf8, Mode mode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE stdinRead = nullptr, stdoutRead = nullptr, stdoutWrite = nullptr;
    if (!CreatePipe(&stdinRead, &stdinWrite_, &inherit, 0) ||
        !CreatePipe(&stdoutRead, &stdoutWrite, &inherit, 0)) {
        ADD_FAILURE() << "FileHolder: CreatePipe failed: " << GetLastError();
        return;
    }
    // Only the helper's ends are inherited.
    SetHandleInformation(stdinWrite_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(stdoutRead, HANDLE_FLAG_INHERIT, 0);

    const std::wstring program = testProgramFolder() + L"\\dx-hold-file.exe";
    std::wstring commandLine = quoteArgument(program) + L" " +
                               (mode == Mode::Exclusive ? L"exclusive " : L"lock ") +
                               quoteArgument(toWide(pathUtf8));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = stdinRead;
    startup.hStdOutput = stdoutWrite;
    startup.hStdError = stdoutWrite;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    // Read before the CloseHandle calls below, which may overwrite the last error.
    const DWORD startError = GetLastError();
    CloseHandle(stdinRead);
    // The helper must own the only write end of its output; with this copy left open, the read
    // loop would never see the pipe end if the helper exited without a full line.
    CloseHandle(stdoutWrite);
    if (!started) {
        CloseHandle(stdoutRead);
        ADD_FAILURE() << "FileHolder: cannot start " << fromWide(program) << ": " << startError;
        return;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;

    // The helper writes one line: "ready" once it holds the file, or "error <code>".
    std::string line;
    char c;
    DWORD read = 0;
    while (ReadFile(stdoutRead, &c, 1, &read, nullptr) && read == 1 && c != '\n')
        line += c;
    CloseHandle(stdoutRead);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    holding_ = line == "ready";
    if (!holding_)
        ADD_FAILURE() << "FileHolder: helper could not hold " << pathUtf8 << ": " << line;
}

// Closing the input works as a signal only because the helper did not inherit the write end. A
// helper still running after 10 seconds is terminated. Handles are nulled once closed, so the
// destructor can run this again after an explicit call.
void FileHolder::release() {
    if (stdinWrite_ != nullptr) {
        CloseHandle(stdinWrite_);  // end of input tells the helper to let go and exit
        stdinWrite_ = nullptr;
    }
    if (process_ != nullptr) {
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
        process_ = nullptr;
    }
    holding_ = false;
}

FileHolder::~FileHolder() {
    release();
}

}  // namespace dx::test
