// Runs one test of the manifest the way ctest would: its program with its arguments, working
// folder, environment and time limit, each run in a temporary folder of its own (TEMP and TMP
// point there; removed afterwards), its output and GoogleTest report kept in the report folder,
// and its verdict from the exit code and the test's skip and will-fail rules.
#pragma once

#include <filesystem>

#include "tests/windows-check/manifest.h"
#include "tests/windows-check/node_lookup.h"
#include "tests/windows-check/test_result.h"

namespace dx::check {

struct RunPlace {
    std::filesystem::path reportTests;  // where outputs and GoogleTest reports are kept
    std::filesystem::path tempRoot;     // the runner's own folder under the system temp folder
    bool underWine = false;             // tests marked "not on Windows" run under Wine
    std::optional<NodeJs> node;         // for the tests that need Node.js
};

TestResult runTest(const ManifestTest& test, int index, int attempts, const RunPlace& place);

}  // namespace dx::check
