// Benchmark of the font thread. Prints figures; run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_font_benchmark.exe
//
// The stand-in game of build 0 (the Steam build) with the built loader and its world laid out: the
// Steam build's font thread walks the address space every 10 ms for 25 seconds. Printed: its CPU
// time (GetThreadTimes, sampled while it runs) and that as a share of one core, beside the other
// threads the loader runs over the same time; and which font bytes the game read when it used its
// fonts after 3 s. First, for scale, one candidate walk of the benchmark's own process, without and
// with a reservation of the pool allocation's size.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/build_table.h"
#include "loader/fonts/pool_candidates.h"
#include "loader/scan/memory_regions.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/loader_threads.h"

namespace {

// One candidate walk as the Steam build's font thread makes it every 10 ms, in this process: the
// regions it queries and its time (best of 20).
void candidateWalk(const char* what) {
    size_t regions = 0;
    const uintptr_t highest = dx::loader::applicationSpace().highest;
    for (uintptr_t address = 0x10000; address < highest;) {
        const auto region = dx::loader::queryRegion(address);
        if (!region || region->end <= address)
            break;
        ++regions;
        address = region->end;
    }
    double best = 1e300;
    for (int round = 0; round < 20; ++round) {
        LARGE_INTEGER start, end, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        dx::loader::forEachPoolCandidate([](uintptr_t) { return false; });
        QueryPerformanceCounter(&end);
        best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) /
                                  static_cast<double>(frequency.QuadPart));
    }
    std::printf("candidate walk, %s: %zu regions, %.3f ms\n", what, regions, best * 1e3);
}

// The walk of this process, then with a pool allocation of the Steam build's size (about 152 GB
// reserved, a page committed at its start, at the font records and in the far area).
void candidateWalks() {
    candidateWalk("this process");
    const dx::loader::BuildProfile& row = dx::loader::profileOf(dx::loader::BuildRow::Steam);
    const uint64_t size = row.farAreaOffset + 128 * 1024 * 1024;
    auto* pool = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
    if (pool == nullptr)
        return;
    for (const uint64_t offset : {uint64_t{0}, uint64_t{0x200CE000}, row.farAreaOffset})
        VirtualAlloc(pool + offset, 4096, MEM_COMMIT, PAGE_READWRITE);
    candidateWalk("with a pool allocation");
    VirtualFree(pool, 0, MEM_RELEASE);
}

}  // namespace

int main() {
    using namespace dx::test;
    candidateWalks();
    const StandinGameFolder folder(0, L"font-benchmark");
    HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, folder.eventName(L"exit").c_str());
    ScopedLocalAppData appData(folder.appData());
    const auto output = folder.output();
    const auto log = folder.log();

    ChildProcess process(folder.program(),
                         L"fonts 3000 world " + folder.eventName(L"show") + L" " +
                             folder.eventName(L"calm") + L" wait " + folder.eventName(L"exit"),
                         output);
    // The font thread starts right after the catalog is ready.
    waitForFile(log, [](const std::string& text) {
        return text.find("event=catalog_ready") != std::string::npos;
    });
    Sleep(500);
    HANDLE game_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.id());
    const std::vector<HANDLE> threads =
        game_ ? loaderThreads(game_, process.id()) : std::vector<HANDLE>();
    std::printf("threads started in the loader: %zu\n", threads.size());
    if (game_ != nullptr) {
        size_t regions = 0;
        MEMORY_BASIC_INFORMATION info;
        const uintptr_t highest = dx::loader::applicationSpace().highest;
        for (uintptr_t address = 0x10000;
             address < highest && VirtualQueryEx(game_, reinterpret_cast<void*>(address), &info,
                                                 sizeof info) == sizeof info;
             address = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize)
            ++regions;
        std::printf("regions of the game process's address space: %zu\n", regions);
    }

    // The Steam build's font thread is the loader's thread that ends after about 25 seconds. Wine
    // keeps no CPU times of a thread that has ended, so each thread is sampled every 250 ms while
    // it runs.
    struct Samples {
        double firstCpu = -1, lastCpu = -1;
        ULONGLONG firstTick = 0, lastTick = 0;
        bool ended = false;
    };
    std::vector<Samples> samples(threads.size());
    for (ULONGLONG start = GetTickCount64(); GetTickCount64() - start < 28000; Sleep(250)) {
        for (size_t i = 0; i < threads.size(); ++i) {
            const ThreadTimes times = threadTimes(threads[i]);
            Samples& s = samples[i];
            if (times.exited != 0) {
                s.ended = true;
                continue;
            }
            if (s.firstCpu < 0) {
                s.firstCpu = times.cpuSeconds;
                s.firstTick = GetTickCount64();
            }
            s.lastCpu = times.cpuSeconds;
            s.lastTick = GetTickCount64();
        }
    }
    bool found = false;
    for (size_t i = 0; i < threads.size(); ++i) {
        const Samples& s = samples[i];
        const double wall = static_cast<double>(s.lastTick - s.firstTick) / 1e3;
        const double cpu = s.lastCpu - s.firstCpu;
        std::printf("loader thread %zu: %s, CPU %.3f s over %.2f s = %.2f %% of one core\n", i,
                    s.ended ? "ended (the font thread)" : "running", cpu, wall,
                    wall > 0 ? 100 * cpu / wall : 0.0);
        found = found || s.ended;
    }
    if (!found)
        std::printf("no loader thread ended: font thread not found\n");
    for (const std::string& line : splitLines(readBytes(output)))
        if (line.rfind("font ", 0) == 0)
            std::printf("game: %s\n", line.c_str());

    for (HANDLE thread : threads)
        CloseHandle(thread);
    if (game_)
        CloseHandle(game_);
    SetEvent(exit);
    process.wait(20000);
    CloseHandle(exit);
    return 0;
}
