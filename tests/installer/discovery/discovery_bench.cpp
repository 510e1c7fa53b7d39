// Benchmark of a full search with no game present: how many file-status queries it makes and how
// long it takes, on the test prefix with one extra drive letter. It prints figures for comparing
// later changes; the only checks are that nothing is found and that the search probes exactly
// the fixed root table times the profile's folder names (no folder is walked).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/discovery/detection.h"
#include "installer/discovery/game_executables.h"
#include "tests/installer/discovery/drive_letter.h"
#include "tests/installer/discovery/mw19_profile.h"
#include "tests/installer/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace dx {
namespace {

TEST(DiscoveryBenchmark, FullSearchWithoutGame) {
    test::TempDir dir;
    const test::ScopedEnvironment programData("ProgramData", dir.str("empty ProgramData"));
    std::string why;
    auto drive = test::ScopedDriveLetter::map(dir.str(), why);
    if (!drive)
        GTEST_SKIP() << why;

    const GameManifest profile = test::mw19Profile();

    const std::vector<std::string> roots = getFixedDriveRoots();
    std::string drives;
    for (size_t i = 0; i < roots.size(); i += 25)
        drives += roots[i].substr(0, 2) + " ";
    std::printf("fixed drives: %s(%zu search roots, %zu folder names)\n", drives.c_str(),
                roots.size(), profile.gameFolderNames.size() + profile.steamAppFolders.size());

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    std::vector<double> milliseconds;
    for (int run = 0; run < 5; ++run) {
        const uint64_t probesBefore = discoveryProbeCount();
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        const std::string found = DetectGamePath(profile);
        QueryPerformanceCounter(&end);
        const uint64_t probes = discoveryProbeCount() - probesBefore;
        milliseconds.push_back(1000.0 * double(end.QuadPart - start.QuadPart) /
                               double(frequency.QuadPart));
        EXPECT_EQ(found, "");
        // Per probed folder: the executable in join(folder, "."), in the folder itself, and the
        // Xbox configuration under "Content".
        EXPECT_EQ(probes, 3 * roots.size() * 4);
        std::printf("run %d: %llu file-status queries, %.1f ms\n", run + 1,
                    static_cast<unsigned long long>(probes), milliseconds.back());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("DetectGamePath without game: median %.1f ms, best %.1f ms over %zu runs\n",
                milliseconds[milliseconds.size() / 2], milliseconds.front(), milliseconds.size());
}

}  // namespace
}  // namespace dx
