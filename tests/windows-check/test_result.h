// The outcome of one test of the manifest, as the report shows it.
#pragma once

#include <filesystem>
#include <string>

namespace dx::check {

enum class Verdict { passed, failed, skipped };

const char* verdictText(Verdict verdict);

struct TestResult {
    std::string name;
    Verdict verdict = Verdict::failed;
    double seconds = 0;
    // Why it failed or was skipped ("exit code 1", "ended after the time limit of 120 s", the
    // manifest's reason); empty when it passed.
    std::string reason;
    bool passedOnSecondRun = false;
    std::filesystem::path output;  // the program's output; empty when it did not run
};

}  // namespace dx::check
