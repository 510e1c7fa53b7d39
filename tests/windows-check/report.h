// The report folder beside the runner: summary.txt (the machine's facts, every test's verdict,
// ending with the line "N passed, N failed"), report.html (the facts, one table of test, verdict
// and time, each failure's output folded under its row) and results.json (each test's name,
// verdict, reason and time, for programs that compare runs).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/windows-check/machine_facts.h"
#include "tests/windows-check/test_result.h"

namespace dx::check {

struct Report {
    std::string title;  // "Dorvex Windows check 1.2.0"
    MachineFacts facts;
    std::vector<TestResult> results;
};

// The summary's last line, "N passed, N failed" (skipped tests count as neither).
std::string summaryLine(const std::vector<TestResult>& results);

// Writes summary.txt, report.html and results.json into `folder`; false when a file cannot be
// written.
bool writeReport(const Report& report, const std::filesystem::path& folder);

}  // namespace dx::check
