// One program run inside a job object with a time limit: when the time is up, or the program has
// ended, every process still in the job (the program and whatever it started) is ended, so a
// hanging test cannot outlive its turn nor leave helpers behind.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace dx::check {

struct JobRun {
    std::optional<unsigned long> exitCode;  // none when it did not start or was ended
    bool timedOut = false;
    std::string startError;  // why the program could not start; empty when it started
    double seconds = 0;
};

// Runs `commandLine` (program first) in `workingFolder` with this process's environment changed
// by `environment` (names matched without regard to case, as Windows does), without a console
// window, standard input empty, standard output and error appended to `outputFile`.
JobRun runInJob(const std::wstring& program, const std::wstring& commandLine,
                const std::filesystem::path& workingFolder,
                const std::map<std::wstring, std::wstring>& environment,
                const std::filesystem::path& outputFile, double timeLimitSeconds);

}  // namespace dx::check
