/*
 * Runs one program to its end or its time limit inside a kill-on-close job. The program is created
 * suspended, put in the job and only then resumed, with its standard handles being the NUL device
 * and the output file. An attribute list limits inheritance to those two handles, and the
 * environment is this process's own with the caller's changes laid over it. A failure on the way
 * to starting returns early with startError filled; after that the result holds either an exit
 * code or timedOut, and the elapsed seconds.
 */
#include "tests/windows-check/job_process.h"

#include <windows.h>

#include <chrono>
#include <cwctype>
#include <vector>

#include "common/win32_handles.h"

namespace dx::check {
namespace {

// Ordinal order without regard to case, so "Path" and "PATH" are one key, and walking the map
// gives the sorted order an environment block needs.
struct NoCase {
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
    }
};

// This process's environment with `changes` applied, as a sorted Unicode environment block.
std::wstring environmentBlock(const std::map<std::wstring, std::wstring>& changes) {
    std::map<std::wstring, std::wstring, NoCase> variables;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        // The strings lie one after another, each with its own terminator, and an empty string
        // marks the end.
        for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Entries such as "=C:=C:\folder" start with '=': the name runs to the next one.
            const size_t equals = text.find(L'=', 1);
            // "=C:=C:\folder" splits at index 3 into the name "=C:" and the value "C:\folder". An
            // entry with no '=' after its first character is left out.
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        FreeEnvironmentStringsW(strings);
    }
    // Assigning to a name that is already there keeps its first spelling: "PATH" in the changes
    // gives a new value to an inherited "Path" and adds no second variable.
    for (const auto& [name, value] : changes)
        variables[name] = value;
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    // A second null after the last entry's own one ends the whole block.
    block += L'\0';
    return block;
}

std::string errorText(const char* what, DWORD error) {
    return std::string(what) + " failed with error " + std::to_string(error);
}

}  // namespace

JobRun runInJob(const std::wstring& program, const std::wstring& commandLine,
                const std::filesystem::path& workingFolder,
                const std::map<std::wstring, std::wstring>& environment,
                const std::filesystem::path& outputFile, double timeLimitSeconds) {
    JobRun run;
    // The handles must be inheritable themselves; the handle list further down only narrows what
    // is inherited.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // FILE_APPEND_DATA without general write access puts each write at the end of the file, and
    // OPEN_ALWAYS keeps what is there, so a later run into the same file adds to it.
    ScopedHandle output(CreateFileW(outputFile.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ScopedHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr));
    if (!output || !input) {
        run.startError = errorText("opening the output file", GetLastError());
        return run;
    }
    ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // Closing the last job handle ends whatever is still in the job, which also covers this
    // process dying in the middle of a run.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                         sizeof limits)) {
        run.startError = errorText("making the job object", GetLastError());
        return run;
    }

    // Only the three standard handles are handed to the program.
    HANDLE handed[] = {input.get(), output.get()};
    SIZE_T size = 0;
    // This call is expected to fail: it only reports how many bytes a list with one attribute
    // takes.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributeBytes(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBytes.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                   sizeof handed, nullptr, nullptr)) {
        run.startError = errorText("listing the handed handles", GetLastError());
        return run;
    }
    STARTUPINFOEXW startup{};
    // The size is that of the extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT
    // below.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    startup.lpAttributeList = attributes;

    // CreateProcessW may write into the command line it is given, so it gets a copy that can be
    // changed.
    std::wstring line = commandLine;
    std::wstring block = environmentBlock(environment);
    PROCESS_INFORMATION process{};
    const auto started = std::chrono::steady_clock::now();
    const BOOL created =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW |
                           EXTENDED_STARTUPINFO_PRESENT,
                       block.data(), workingFolder.c_str(), &startup.StartupInfo, &process);
    // Read at once, because deleting the attribute list could overwrite the error.
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        run.startError = errorText("CreateProcess", createError);
        return run;
    }
    ScopedHandle processHandle(process.hProcess);
    ScopedHandle thread(process.hThread);
    // In the job before its first instruction, so everything it starts is in the job too.
    if (!AssignProcessToJobObject(job.get(), processHandle.get())) {
        run.startError = errorText("AssignProcessToJobObject", GetLastError());
        // The process is suspended and outside the job, so closing the job would not end it.
        TerminateProcess(processHandle.get(), 1);
        return run;
    }
    ResumeThread(thread.get());

    // Seconds to whole milliseconds: 30 becomes 30000, 0.5 becomes 500.
    const DWORD limit = static_cast<DWORD>(timeLimitSeconds * 1000);
    if (WaitForSingleObject(processHandle.get(), limit) == WAIT_TIMEOUT) {
        run.timedOut = true;
        TerminateJobObject(job.get(), 1);
        // Termination finishes after the call returns, so this gives the program up to ten seconds
        // to be gone. The exit code stays empty on this path.
        WaitForSingleObject(processHandle.get(), 10'000);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(processHandle.get(), &code);
        run.exitCode = code;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What the program left running ends with it.
    TerminateJobObject(job.get(), 1);
    return run;
}

}  // namespace dx::check
