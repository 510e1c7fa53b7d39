/*
 * Builds a throwaway game folder from files beside the test program, runs programs in it and reads
 * back what they wrote. LOCALAPPDATA must be redirected before a child is started, because the
 * child receives its copy of the environment at creation. Child output goes to a file rather than
 * a pipe, so a test can poll it while the child runs and nobody has to drain it.
 */
#include "tests/loader/loader_sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace dx::test {

namespace {

// Starting from the executable's own path keeps the tests independent of the current directory.
std::filesystem::path testProgramFolder() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

}  // namespace

std::filesystem::path testProgramPath(const std::wstring& name) {
    return testProgramFolder() / name;
}

// The dot-dot steps are folded in the text alone, without looking at the disk.
std::filesystem::path builtLoaderPath() {
    return (testProgramFolder() / DX_LOADER_FROM_TESTS).lexically_normal();
}

// Both calls throw on failure, so a missing build product fails the test here instead of leaving a
// half-filled game folder.
void copyInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

void installStandinGame(const std::filesystem::path& folder, int build) {
    copyInto(testProgramPath(L"standin-game-build" + std::to_wstring(build) + L".exe"),
             folder / "ModernWarfare.exe");
    copyInto(builtLoaderPath(), folder / "bink2w64.dll");
    copyInto(testProgramPath(L"standin-bink.dll"), folder / ".dx-backup" / "bink2w64.dll");
}

// Tag harvest, process 1234 and build 2 give the prefix dorvex-harvest-1234-2-, to which eventName
// appends the role. The process id keeps test programs running at the same time off each other's
// events.
StandinGameFolder::StandinGameFolder(int build, const std::wstring& tag)
    : prefix_(L"dorvex-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(build) + L"-") {
    std::filesystem::create_directories(appData());
    installStandinGame(dir_.path() / "game", build);
}

// Binary mode keeps CR LF as written. waitForFile relies on the empty result while the child has
// not yet created the file.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Empty lines inside the text are kept, but a final newline adds none: "a\r\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

ScopedLocalAppData::ScopedLocalAppData(const std::filesystem::path& folder) {
    wchar_t old[32768];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", old, 32768);
    // A length of 0 means no value, and 32768 or more means the buffer was too small; old_ then
    // stays unset.
    if (length > 0 && length < 32768)
        old_ = std::wstring(old, length);
    SetEnvironmentVariableW(L"LOCALAPPDATA", folder.c_str());
}

ScopedLocalAppData::~ScopedLocalAppData() {
    // A null value removes the variable. It is process-wide, so nested objects must end in reverse
    // order.
    SetEnvironmentVariableW(L"LOCALAPPDATA", old_ ? old_->c_str() : nullptr);
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::wstring& arguments,
                           const std::filesystem::path& outputFile)
    : outputFile_(outputFile) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    // Sharing for reading lets output() and waitForFile open the file while the child still writes
    // to it.
    HANDLE output =
        CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << outputFile.string();
        return;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    // No handle of the test runner's own: a child (or its children) holding the runner's pipes
    // open would keep the runner waiting after the test.
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = input;
    // The program path is quoted because it may contain spaces; arguments are appended as they
    // are, so the caller quotes them. CreateProcessW may write into this buffer, so it must be a
    // modifiable string.
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    // A console program started here gets no console window of its own, so none shows on the
    // shared display in front of another test's screenshots.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW, nullptr, program.parent_path().c_str(), &startup, &info)) {
        process_ = info.hProcess;
        id_ = info.dwProcessId;
        CloseHandle(info.hThread);
    } else {
        ADD_FAILURE() << "cannot start " << program.string() << ": " << GetLastError();
    }
    // The child has inherited its own handles, so the parent's copies are closed whether or not
    // the start succeeded.
    CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
}

ChildProcess::~ChildProcess() {
    if (process_ == nullptr)
        return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
        // TerminateProcess returns before the process is gone; waiting gives it time to release
        // its files before the temp folder is removed.
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

std::optional<DWORD> ChildProcess::wait(DWORD milliseconds) {
    // A child that never started gives the same empty result as a time-out; started() tells them
    // apart.
    if (process_ == nullptr || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::string ChildProcess::output() const {
    return readBytes(outputFile_);
}

}  // namespace dx::test
