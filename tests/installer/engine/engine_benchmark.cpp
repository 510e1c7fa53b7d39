// Benchmark, run by hand: wall time of a full status check, install and removal on a game folder
// with the stand-in game, once as built and once with the executable grown to the size of the real
// game's (the status check and the install hash it in full). Prints figures; fails on no time.
//
//   scripts/wine-run build/windows/tests/bin/installer_engine_benchmark.exe [executable MiB]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"
#include "installer/engine/status_check.h"
#include "tests/installer/engine/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measure(const char* label, const dx::GameManifest& profile, const std::string& game) {
    dx::test::TempDir dir;
    dx::test::placeGame(dir.path(), game);
    bool ok = true;
    const double status =
        medianMs(5, [&] { ok = ok && dx::CheckStatus(profile, dir.str()).exeSupported; });
    const double install = medianMs(5, [&] {
        ok = ok && dx::installPatch(profile, dir.str(), true, true, true, nullptr).has_value();
    });
    const double installedStatus =
        medianMs(5, [&] { ok = ok && dx::CheckStatus(profile, dir.str()).status == "Installed"; });
    const double removal = medianMs(
        1, [&] { ok = ok && dx::uninstallPatch(profile, dir.str(), nullptr).has_value(); });
    std::printf(
        "%-34s status %8.1f ms  install %8.1f ms  status (installed) %8.1f ms  "
        "removal %7.1f ms%s\n",
        label, status, install, installedStatus, removal, ok ? "" : "  (FAILED)");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const long mib = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 300;
    const dx::GameManifest& shipped = dx::test::builtProfile();
    measure("stand-in game as built", shipped, dx::test::supportedGameBytes());

    // The stand-in game grown to the real game's size, accepted by a profile that lists its digest.
    std::string big = dx::test::supportedGameBytes();
    big.resize(static_cast<size_t>(mib) << 20, '\x5A');
    dx::test::TempDir scratch;
    scratch.write("big.exe", big);
    dx::Result<std::string> digest = dx::HashSha256(scratch.str("big.exe"));
    if (!digest) {
        std::printf("cannot hash the grown game: %s\n", digest.error().text().c_str());
        return 1;
    }
    dx::GameManifest grown = shipped;
    grown.supportedExeSha256 = {*digest};
    grown.pilotExecutableSha256 = *digest;
    char label[64];
    std::snprintf(label, sizeof label, "stand-in game grown to %ld MiB", mib);
    measure(label, grown, big);
    return 0;
}
