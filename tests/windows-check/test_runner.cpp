#include "tests/windows-check/test_runner.h"

#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/utf.h"
#include "tests/support/command_line.h"
#include "tests/windows-check/job_process.h"

namespace dx::check {

namespace {

// A file name for the test: its number and its name with characters files cannot carry replaced.
std::wstring fileStem(int index, const std::string& name) {
    std::string stem = std::to_string(index + 1);
    stem.insert(0, 4 - std::min<size_t>(4, stem.size()), '0');
    stem += '-';
    for (const char c : name)
        stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return toWide(stem.substr(0, 120));
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Removes a test's temporary folder; a process that was just ended may still hold a file for a
// moment, and a virus scanner may be reading one.
void removeFolder(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!std::filesystem::exists(folder, error))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

struct Attempt {
    Verdict verdict = Verdict::failed;
    std::string reason;
    double seconds = 0;
};

Attempt runOnce(const ManifestTest& test, const std::filesystem::path& output,
                const std::filesystem::path& xml, const std::filesystem::path& temp) {
    Attempt attempt;
    std::error_code error;
    std::filesystem::create_directories(temp, error);
    std::filesystem::create_directories(test.workingFolder, error);
    std::map<std::wstring, std::wstring> environment;
    for (const auto& [name, value] : test.environment)
        environment[toWide(name)] = toWide(value);
    environment[L"TEMP"] = temp.wstring();
    environment[L"TMP"] = temp.wstring();
    std::vector<std::wstring> arguments;
    for (const std::string& argument : test.arguments)
        arguments.push_back(toWide(argument));
    if (test.googleTest)
        arguments.push_back(L"--gtest_output=xml:" + xml.wstring());

    const JobRun run =
        runInJob(test.program.wstring(), test::commandLine(test.program.wstring(), arguments),
                 test.workingFolder, environment, output, test.timeLimitSeconds);
    removeFolder(temp);
    attempt.seconds = run.seconds;
    if (!run.startError.empty()) {
        attempt.reason = "could not start: " + run.startError;
        return attempt;
    }
    if (run.timedOut) {
        std::ostringstream reason;
        reason << "ended after the time limit of " << test.timeLimitSeconds << " s";
        attempt.reason = reason.str();
        return attempt;
    }
    const unsigned long code = *run.exitCode;
    if (test.skipExitCode && static_cast<unsigned long>(*test.skipExitCode) == code) {
        attempt.verdict = Verdict::skipped;
        attempt.reason = "skipped by the program (exit code " + std::to_string(code) + ")";
        return attempt;
    }
    if (!test.skipOutput.empty()) {
        const std::string text = readText(output);
        for (const std::string& pattern : test.skipOutput) {
            if (std::regex_search(text, std::regex(pattern))) {
                attempt.verdict = Verdict::skipped;
                attempt.reason = "skipped by the program (its output matches " + pattern + ")";
                return attempt;
            }
        }
    }
    if ((code == 0) != test.willFail) {
        attempt.verdict = Verdict::passed;
        return attempt;
    }
    std::ostringstream reason;
    reason << "exit code " << code;
    if (code > 0xFFFF)
        reason << " (0x" << std::hex << code << ")";
    if (test.willFail)
        reason << ", expected to fail";
    attempt.reason = reason.str();
    return attempt;
}

}  // namespace

TestResult runTest(const ManifestTest& test, int index, int attempts, const RunPlace& place) {
    TestResult result;
    result.name = test.name;
    if (!test.skipReason.empty() || (!test.notOnWindowsReason.empty() && !place.underWine)) {
        result.verdict = Verdict::skipped;
        result.reason = !test.skipReason.empty() ? test.skipReason
                                                 : "not on Windows: " + test.notOnWindowsReason;
        return result;
    }
    ManifestTest toRun = test;
    if (test.needsNode > 0) {
        const std::string wanted = "Node.js " + std::to_string(test.needsNode) + " or later";
        if (!place.node || place.node->major < test.needsNode) {
            result.verdict = Verdict::skipped;
            result.reason = place.node ? "needs " + wanted + ", found " + place.node->version
                                       : "needs " + wanted + " (https://nodejs.org), not installed";
            return result;
        }
        toRun.program = place.node->program;
    }
    const std::wstring stem = fileStem(index, test.name);
    result.output = place.reportTests / (stem + L".txt");
    std::error_code error;
    std::filesystem::remove(result.output, error);
    for (int run = 1; run <= attempts; ++run) {
        if (run > 1) {
            std::ofstream(result.output, std::ios::app)
                << "\n==== dx-check: run " << run << " of this test ====\n";
        }
        const Attempt attempt = runOnce(toRun, result.output, place.reportTests / (stem + L".xml"),
                                        place.tempRoot / std::to_wstring(index + 1));
        result.seconds += attempt.seconds;
        result.verdict = attempt.verdict;
        result.reason = attempt.reason;
        if (attempt.verdict != Verdict::failed) {
            result.passedOnSecondRun = run > 1;
            break;
        }
    }
    return result;
}

}  // namespace dx::check
