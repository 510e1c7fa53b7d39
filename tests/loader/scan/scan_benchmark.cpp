// Benchmark of the memory scan. Prints figures; run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_scan_benchmark.exe [SECONDS]
//
// 1. Steady state: a scan pass over a full entry window (0x04906000 bytes) of committed pages that
//    have not changed since the last pass, beside a plain copy of the same pages and beside a copy
//    and FNV-1a digest in one loop. Target: pass <= 1.2 x copy + FNV-1a.
// 2. The stand-in game of build 0 with the built loader: time from the game's start until it
//    shows the three main-menu entries in Turkish, and the loader thread's CPU time
//    (GetThreadTimes) over SECONDS (default 60) of the running game, as a share of one core.
//    Target: below 5 %.
// 3. The harvest build (DORVEX_HARVEST): its recording runs only where a page is translated, so
//    the steady pass above costs the same; "pass, empty page cache" translates every page of the
//    window and is the figure to compare between the harvest tree's benchmark and the shipped
//    tree's (target: harvest <= 1.3 x shipped). Both print the memory a harvest build holds for
//    200,000 harvested entries.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "loader/build_table.h"
#include "loader/harvest/harvest_set.h"
#include "loader/scan/scan_pass.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/loader_threads.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace {

using dx::test::ScanArena;

double seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(end.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Best of `rounds` runs of `work`, in seconds.
template <typename Work>
double bestOf(int rounds, Work work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&end);
        best = std::min(best, seconds(start, end));
    }
    return best;
}

void steadyStatePass() {
    const dx::loader::BuildProfile& row = dx::loader::kBuildTable[1];
    ScanArena arena(dx::test::gameLayout(row));
    const size_t pages = row.entryWindowSize / ScanArena::kPage;
    arena.commit(arena.layout().entryFirst, pages);
    arena.commitTextAreas();
    // Words of all kinds, a few of them pointers into the far area, as a window of game data.
    std::mt19937_64 random(7);
    auto* words = reinterpret_cast<uint64_t*>(arena.entryPage(0));
    const uint64_t farText = arena.page(arena.layout().farFirst);
    for (size_t i = 0; i < row.entryWindowSize / 8; ++i)
        words[i] = random() % 4 == 0 ? farText + random() % 65536 : random();

    dx::loader::PageCache cache;
    const dx::loader::Catalog& catalog = dx::test::scanTestCatalog();
    dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache);
    dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache);
    std::printf("entry window: %zu pages, %zu cached after two passes\n", pages, cache.size());

    std::vector<unsigned char> buffer(ScanArena::kPage + 8);
    volatile uint64_t sink = 0;
    const unsigned char* window = reinterpret_cast<const unsigned char*>(arena.entryPage(0));
    auto scanPass = [&] { dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache); };
    auto plainCopy = [&] {
        for (size_t p = 0; p < pages; ++p)
            std::memcpy(buffer.data(), window + p * ScanArena::kPage, ScanArena::kPage);
        sink = sink + buffer[100];
    };
    auto copyAndDigest = [&] {
        uint64_t total = 0;
        for (size_t p = 0; p < pages; ++p) {
            const unsigned char* page = window + p * ScanArena::kPage;
            uint64_t hash = dx::kFnv1aOffset;
            for (size_t i = 0; i < ScanArena::kPage; ++i) {
                buffer[i] = page[i];
                hash = (hash ^ page[i]) * dx::kFnv1aPrime;
            }
            total += hash;
        }
        sink = sink + total;
    };
    // One run of each contender per round, so that a busy moment of the machine weighs on all.
    double pass = 1e300, copy = 1e300, copyAndFnv = 1e300;
    for (int round = 0; round < 9; ++round) {
        pass = std::min(pass, bestOf(1, scanPass));
        copy = std::min(copy, bestOf(1, plainCopy));
        copyAndFnv = std::min(copyAndFnv, bestOf(1, copyAndDigest));
    }
    std::printf("steady-state pass   %8.2f ms\n", pass * 1e3);
    std::printf("plain copy          %8.2f ms   pass / copy          = %.2f\n", copy * 1e3,
                pass / copy);
    std::printf("copy + FNV-1a       %8.2f ms   pass / (copy + FNV)  = %.2f  (target <= 1.2)\n",
                copyAndFnv * 1e3, pass / copyAndFnv);

    const double fresh = bestOf(5, [&] {
        cache.clear();
        scanPass();
    });
    std::printf(
        "pass, empty page cache %5.2f ms   pass / (copy + FNV)  = %.2f  (%s build; compare "
        "with the other tree's)\n",
        fresh * 1e3, fresh / copyAndFnv, DX_HARVEST_BUILD ? "harvest" : "shipped");
}

// The memory a harvest build holds when it is full: 200,000 entries of a game-like size (keys of
// about 30 bytes, texts of about 40).
void harvestMemory() {
    PROCESS_MEMORY_COUNTERS before{}, after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    auto* set = new dx::loader::HarvestSet();
    std::mt19937_64 random(11);
    for (size_t i = 0; i < 200'000; ++i) {
        const std::string key = "lua_menu_mp/entry_" + std::to_string(i) + "_name";
        const std::string text(30 + random() % 20, static_cast<char>('a' + i % 26));
        set->add(key, text, dx::loader::KeyFamily::Other, false);
    }
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    // Wine keeps no private-bytes figure (it stays 0); the working set grows with what is held.
    std::printf("harvest of %zu entries: template %.1f MiB, working set +%.1f MiB\n", set->size(),
                static_cast<double>(set->body().size()) / (1 << 20),
                static_cast<double>(after.WorkingSetSize - before.WorkingSetSize) / (1 << 20));
    delete set;
}

void runningGame(int runSeconds) {
    using namespace dx::test;
    const StandinGameFolder folder(0, L"scan-benchmark");
    HANDLE show = CreateEventW(nullptr, FALSE, FALSE, folder.eventName(L"show").c_str());
    HANDLE calm = CreateEventW(nullptr, TRUE, TRUE, folder.eventName(L"calm").c_str());
    HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, folder.eventName(L"exit").c_str());
    ScopedLocalAppData appData(folder.appData());
    const auto output = folder.output();

    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    ChildProcess process(folder.program(),
                         L"world " + folder.eventName(L"show") + L" " + folder.eventName(L"calm") +
                             L" wait " + folder.eventName(L"exit"),
                         output);
    // The Turkish main-menu texts, in hex, as the game prints them: "Harekât", "Çok Oyunculu".
    const std::string campaign = "show 0 menu/campaign 486172656bc3a274";
    const std::string multiplayer = "show 1 menu/multiplayer c3876f6b204f79756e63756c75";
    double menus = -1;
    for (int attempt = 0; attempt < 300 && menus < 0; ++attempt) {
        SetEvent(show);
        Sleep(100);
        const std::string out = readBytes(output);
        const size_t last = out.rfind("show 0 ");
        if (last != std::string::npos && out.compare(last, campaign.size(), campaign) == 0 &&
            out.find(multiplayer, last) != std::string::npos) {
            QueryPerformanceCounter(&now);
            menus = seconds(start, now);
        }
    }
    std::printf("game start to Turkish main menu: %.2f s (checked every 100 ms)\n", menus);

    HANDLE process_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.id());
    const std::vector<HANDLE> threads =
        process_ ? loaderThreads(process_, process.id()) : std::vector<HANDLE>();
    HANDLE loader = threads.empty() ? nullptr : threads.front();
    if (loader == nullptr) {
        std::printf("loader thread not found in the game process\n");
    } else {
        const double before = threadTimes(loader).cpuSeconds;
        QueryPerformanceCounter(&start);
        Sleep(static_cast<DWORD>(runSeconds) * 1000);
        const double after = threadTimes(loader).cpuSeconds;
        QueryPerformanceCounter(&now);
        const double wall = seconds(start, now);
        std::printf("loader thread CPU over %.0f s: %.3f s = %.2f %% of one core (target < 5 %%)\n",
                    wall, after - before, 100 * (after - before) / wall);
    }
    for (HANDLE thread : threads)
        CloseHandle(thread);
    if (process_)
        CloseHandle(process_);
    SetEvent(exit);
    process.wait(20000);
    for (HANDLE event : {show, calm, exit})
        CloseHandle(event);
}

}  // namespace

int main(int argc, char** argv) {
    steadyStatePass();
    harvestMemory();
    runningGame(argc > 1 ? std::atoi(argv[1]) : 60);
    return 0;
}
