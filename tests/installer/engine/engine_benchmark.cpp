// Benchmark, run by hand: wall time of a full status check, install and removal on a game folder
// with the stand-in game, once as built and once with the executable grown to the size of the real
// game's (the status check and the install hash it in full). The grown game's figures are also
// printed, on the last line, as ratios to one SHA-256 of its executable measured in the same run:
// the executable is read once per operation, so a status check costs about one such hash.
// Prints figures; fails on no time.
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

// The median of `runs` timings of `work`, in milliseconds; `before` (when given) runs untimed
// ahead of each.
double medianMs(int runs, const std::function<void()>& work,
                const std::function<void()>& before = {}) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Timings {
    double status = 0;           // a status check of the game without the patch
    double install = 0;          // an install (the first, then over the installed patch)
    double installedStatus = 0;  // a status check of the installed patch
    double removal = 0;          // a removal of the installed patch
};

Timings measure(const char* label, const dx::GameManifest& profile, const std::string& game) {
    dx::test::TempDir dir;
    dx::test::placeGame(dir.path(), game);
    bool ok = true;
    const auto install = [&] {
        ok = ok && dx::installPatch(profile, dir.str(), true, true, true, nullptr).has_value();
    };
    Timings t;
    t.status = medianMs(5, [&] { ok = ok && dx::CheckStatus(profile, dir.str()).exeSupported; });
    t.install = medianMs(5, install);
    t.installedStatus =
        medianMs(5, [&] { ok = ok && dx::CheckStatus(profile, dir.str()).status == "Installed"; });
    // Each removal takes out an installed patch; the install before it is not timed.
    t.removal = medianMs(
        3, [&] { ok = ok && dx::uninstallPatch(profile, dir.str(), nullptr).has_value(); },
        install);
    std::printf(
        "%-34s status %8.1f ms  install %8.1f ms  status (installed) %8.1f ms  "
        "removal %7.1f ms%s\n",
        label, t.status, t.install, t.installedStatus, t.removal, ok ? "" : "  (FAILED)");
    return t;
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
    // What every figure is measured against: one SHA-256 of the grown executable, in this run.
    const double hash = medianMs(5, [&] { (void)dx::HashSha256(scratch.str("big.exe")); });
    std::printf("%-34s %8.1f ms\n", "one SHA-256 of the grown game", hash);

    dx::GameManifest grown = shipped;
    grown.supportedExeSha256 = {*digest};
    grown.pilotExecutableSha256 = *digest;
    char label[64];
    std::snprintf(label, sizeof label, "stand-in game grown to %ld MiB", mib);
    const Timings t = measure(label, grown, big);
    std::printf(
        "ratio to one SHA-256 of the %ld MiB game: status %.2fx  status (installed) %.2fx  "
        "install %.2fx  removal %.2fx\n",
        mib, t.status / hash, t.installedStatus / hash, t.install / hash, t.removal / hash);
    return 0;
}
