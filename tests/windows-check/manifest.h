// The kit's list of tests (manifest.json, written by make_manifest.py from ctest's own listing of
// the Windows build tree): what to run, where, with what environment and time limit, and which
// tests the kit names as skipped, with the reason.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dx::check {

struct ManifestTest {
    std::string name;
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path workingFolder;
    std::map<std::string, std::string> environment;
    double timeLimitSeconds = 0;
    // Output that marks the test as skipped (regular expressions, as ctest reads them).
    std::vector<std::string> skipOutput;
    std::optional<int> skipExitCode;
    bool willFail = false;
    // Whether the program reports in GoogleTest's form (it gets --gtest_output=xml:...).
    bool googleTest = false;
    // The lowest Node.js major version the test's program (node.exe, found on PATH) needs; 0 for
    // a test program of the kit.
    int needsNode = 0;
    // Skipped in the kit, wherever it runs; empty when the test runs.
    std::string skipReason;
    // Skipped on Windows only (run under Wine); empty when the test runs there too.
    std::string notOnWindowsReason;
};

struct Manifest {
    std::string version;  // the patch version the kit was made for
    int attempts = 1;     // runs of a failing test before it counts as failed
    std::vector<ManifestTest> tests;
};

// Reads the manifest; the text "${KIT}" in paths, arguments and environment values stands for
// `kitFolder`. An error names what is wrong.
std::expected<Manifest, std::string> readManifest(const std::filesystem::path& file,
                                                  const std::filesystem::path& kitFolder);

}  // namespace dx::check
