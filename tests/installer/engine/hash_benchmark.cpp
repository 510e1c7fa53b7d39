// Benchmark: the installer's file hash (HashSha256) against `openssl dgst -sha256` of the Linux
// side, on one file in the page cache. Prints MiB/s of each (best of three rounds, each round
// running every contender once, with the spread), their ratio, the system provider's (CNG's)
// figure, and the cost of the reads and of the hashing alone. Fails only when the digests differ
// or a tool cannot be run. Runs under Wine only (openssl is started as a Unix program). By hand:
//   scripts/wine-run build/windows/tests/bin/installer_hash_benchmark.exe [MiB, default 512]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "common/utf.h"
#include "installer/engine/status_check.h"
#include "tests/support/wine_unix.h"

namespace {

namespace fs = std::filesystem;

// The Unix name Wine gives a Windows path; empty when there is none.
std::string unixFileName(const fs::path& path) {
    return dx::test::unixFileName(dx::fromWide(path.wstring()));
}

double secondsNow() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The folder of one run, removed at the end (the data file is large).
struct ScratchFolder {
    fs::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

// Pseudo-random bytes (xorshift64), written in large pieces.
bool writeDataFile(const fs::path& path, size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> piece((size_t{4} << 20) / sizeof(uint64_t));
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (size_t written = 0; written < size && out;) {
        for (uint64_t& word : piece) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const size_t bytes = std::min(size - written, piece.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
    return static_cast<bool>(out.flush());
}

// Reads the whole file and throws the bytes away: warms the page cache and gives the cost of the
// reads alone.
bool readWholeFile(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    constexpr DWORD kChunk = 4 << 20;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
    DWORD read = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer.get(), kChunk, &read, nullptr)) && read != 0) {
    }
    CloseHandle(file);
    return ok;
}

// The installer's file hash, as 64 hex digits; empty on failure.
std::string hashFile(const fs::path& path) {
    const dx::Result<std::string> digest = dx::HashSha256(dx::fromWide(path.wstring()));
    return digest ? *digest : std::string();
}

struct Timing {
    std::vector<double> seconds;
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double worst() const { return *std::max_element(seconds.begin(), seconds.end()); }
};

constexpr int kRuns = 3;

Timing timeRuns(const std::function<bool()>& run) {
    Timing timing;
    for (int i = 0; i < kRuns; ++i) {
        const double start = secondsNow();
        if (!run())
            return {};
        timing.seconds.push_back(secondsNow() - start);
    }
    return timing;
}

// Times one run of `openssl dgst -sha256` on `file` from the Linux side: a small shell script
// times it and writes nanoseconds and digest to a result file. Wine runs a non-PE image as a Unix
// process but hands back no process handle, so the benchmark waits for the result file, which the
// script renames into place when complete.
bool runOpenssl(const fs::path& folder, const fs::path& file, double& seconds,
                std::string& digest) {
    static int runs = 0;
    const fs::path script = folder / "openssl-time.sh";
    const fs::path output = folder / ("openssl-time-" + std::to_string(++runs) + ".txt");
    if (!fs::exists(script)) {
        std::ofstream(script, std::ios::binary) << R"(#!/bin/sh
# $1 file to hash, $2 result file: "nanoseconds digest", or "failed".
start=$(/bin/date +%s%N)
if digest=$(/usr/bin/openssl dgst -sha256 -r "$1"); then
    end=$(/bin/date +%s%N)
    echo "$((end - start)) ${digest%% *}" > "$2.partial"
else
    echo failed > "$2.partial"
fi
/bin/mv "$2.partial" "$2"
)";
    }
    const std::vector<std::string> args = {unixFileName(script), unixFileName(file),
                                           unixFileName(output)};
    for (const std::string& arg : args) {
        if (arg.empty())
            return false;
    }
    // 30 s at the most; one run takes about half a second.
    if (!dx::test::runUnix(
            "/bin/sh", args, [&] { return fs::exists(output); }, 30'000))
        return false;
    double nanoseconds = 0;
    std::ifstream in(output);
    if (!(in >> nanoseconds >> digest))
        return false;
    seconds = nanoseconds / 1e9;
    return true;
}

void printRate(const char* name, const Timing& timing, double mebibytes) {
    std::printf("%-38s %7.0f MiB/s  (best of %d; runs %.3f..%.3f s)\n", name,
                mebibytes / timing.best(), kRuns, timing.best(), timing.worst());
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
    if (mebibytes == 0) {
        std::printf("usage: installer_hash_benchmark [MiB]\n");
        return 2;
    }
    if (!dx::test::underWine()) {
        std::printf("this benchmark compares with the Linux side's openssl: run it under Wine\n");
        return 2;
    }

    ScratchFolder scratch;
    scratch.path = fs::temp_directory_path() /
                   ("dorvex-hash-benchmark-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(scratch.path);
    const fs::path data = scratch.path / "data.bin";
    if (!writeDataFile(data, mebibytes << 20)) {
        std::printf("cannot write %zu MiB in %s\n", mebibytes,
                    dx::fromWide(scratch.path.wstring()).c_str());
        return 1;
    }
    // Twice: the first read may still find the written pages on their way to disk.
    if (!readWholeFile(data) || !readWholeFile(data)) {
        std::printf("cannot read the data file\n");
        return 1;
    }
    const double size = static_cast<double>(mebibytes);
    std::printf("%zu MiB of pseudo-random bytes, in the page cache; SHA instructions %s\n",
                mebibytes, dx::detail::sha256UsesCpuInstructions() ? "used" : "not available");

    const Timing reads = timeRuns([&] { return readWholeFile(data); });

    // The hashing alone, without reads: the same amount of data from one 64 MiB buffer in memory.
    std::vector<uint8_t> buffer(size_t{64} << 20, 0x5A);
    const Timing inMemory = timeRuns([&] {
        dx::Sha256Hasher hasher;
        for (size_t done = 0; done < (mebibytes << 20); done += buffer.size())
            hasher.update(buffer);
        return hasher.finish().has_value();
    });

    // The start-up of openssl, on an empty file, is taken off its times so that only hashing
    // time is compared.
    const fs::path empty = scratch.path / "empty.bin";
    std::ofstream(empty, std::ios::binary).flush();
    Timing startUps;
    for (int i = 0; i < kRuns; ++i) {
        double seconds = 0;
        std::string ignored;
        if (!runOpenssl(scratch.path, empty, seconds, ignored)) {
            std::printf("cannot run /usr/bin/openssl through /bin/sh\n");
            return 1;
        }
        startUps.seconds.push_back(seconds);
    }
    const double startUp = startUps.best();

    // One run of each per round, so that a busy moment of the machine weighs on all of them.
    Timing ours, cng, openssl, opensslHashing;
    std::string oursDigest, cngDigest, opensslDigest;
    for (int round = 0; round < kRuns; ++round) {
        double start = secondsNow();
        oursDigest = hashFile(data);
        ours.seconds.push_back(secondsNow() - start);

        dx::detail::forceSha256SystemProvider(true);
        start = secondsNow();
        cngDigest = hashFile(data);
        cng.seconds.push_back(secondsNow() - start);
        dx::detail::forceSha256SystemProvider(false);

        double seconds = 0;
        if (oursDigest.empty() || cngDigest.empty() ||
            !runOpenssl(scratch.path, data, seconds, opensslDigest)) {
            std::printf("a run failed (HashSha256, or openssl through /bin/sh)\n");
            return 1;
        }
        if (oursDigest != opensslDigest || cngDigest != opensslDigest) {
            std::printf("DIGESTS DIFFER: installer %s, system provider %s, openssl %s\n",
                        oursDigest.c_str(), cngDigest.c_str(), opensslDigest.c_str());
            return 1;
        }
        openssl.seconds.push_back(seconds);
        opensslHashing.seconds.push_back(seconds - startUp);
    }

    printRate("reading alone (ReadFile, 4 MiB pieces)", reads, size);
    printRate("hashing alone (buffer in memory)", inMemory, size);
    printRate("installer hash (HashSha256)", ours, size);
    printRate("installer hash, system provider forced", cng, size);
    printRate("openssl dgst -sha256 (whole run)", openssl, size);
    printRate("openssl dgst -sha256 (hashing only)", opensslHashing, size);
    std::printf("openssl start-up (empty file, best of %d): %.1f ms\n", kRuns, startUp * 1e3);
    std::printf("digests equal: %s\n", oursDigest.c_str());
    std::printf(
        "ratio of times to openssl's (hashing only): installer %.2f, system provider forced %.2f\n",
        ours.best() / opensslHashing.best(), cng.best() / opensslHashing.best());
    return 0;
}
