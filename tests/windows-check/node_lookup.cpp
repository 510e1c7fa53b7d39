/*
 * Finds node.exe through the system's search path and runs it with --version under a 30-second
 * limit, by way of a scratch file that receives the output. The first line of that file is the
 * version, and its leading number becomes the major version.
 */
#include "tests/windows-check/node_lookup.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "tests/support/command_line.h"
#include "tests/windows-check/job_process.h"

namespace dx::check {

std::optional<NodeJs> findNode(const std::filesystem::path& scratchFolder) {
    wchar_t found[MAX_PATH + 1] = L"";
    if (SearchPathW(nullptr, L"node.exe", nullptr, MAX_PATH + 1, found, nullptr) == 0)
        return std::nullopt;
    NodeJs node{found, {}, 0};
    std::error_code error;
    std::filesystem::create_directories(scratchFolder, error);
    const std::filesystem::path output = scratchFolder / L"node-version.txt";
    // runInJob appends, so a file left from before would put its old first line ahead of the new
    // one.
    std::filesystem::remove(output, error);
    const JobRun run =
        runInJob(node.program.wstring(), test::commandLine(node.program.wstring(), {L"--version"}),
                 scratchFolder, {}, output, 30);
    std::ifstream in(output, std::ios::binary);
    std::getline(in, node.version);
    while (!node.version.empty() && (node.version.back() == '\r' || node.version.back() == ' '))
        node.version.pop_back();
    std::filesystem::remove(output, error);
    // An empty exit code, from a failed start or a timeout, also differs from 0 and ends here.
    if (run.exitCode != 0ul || node.version.size() < 2 || node.version[0] != 'v')
        return std::nullopt;
    // Reading starts after the 'v' and stops at the first dot: "v20.11.1" gives 20.
    node.major = std::atoi(node.version.c_str() + 1);
    return node;
}

}  // namespace dx::check
