// Benchmark of the memory scan. Prints figures; run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_scan_benchmark.exe [SECONDS]
//
// 1. Steady state: a scan pass over a full entry window (0x04906000 bytes, 18,694 pages, 76.6 MB)
//    of committed pages that have not changed since the last pass, beside a plain copy of the same
//    pages, a copy and the page digest, and a copy and the byte-wise FNV-1a the digest used to be
//    (kept here only, for the comparison). Target: pass <= 3 x copy.
// 2. The same fully committed window: one steady pass as a share of one core when a pass runs every
//    2.5 s (target: below 0.5 %), and the loader thread's own loop over it (its scan schedule: a
//    pass every 2.5 s, the page cache emptied every 15 s) on a thread of its own for 20 s: that
//    thread's CPU time (GetThreadTimes) as a share of one core, and its longest pass (the one after
//    the cache was emptied, which translates every page again).
// 3. The stand-in game of build 0 with the built loader: time from the game's start until it
//    shows the three main-menu entries in Turkish, and the CPU time of all the loader's threads
//    together over SECONDS (default 60) of the running game from 30 s after its start, as a share
//    of one core (and the loader thread's own share). Target: below 5 %.
// 4. The harvest build (DORVEX_HARVEST): its recording runs only where a page is translated, so
//    the steady pass above costs the same; "pass, empty page cache" translates every page of the
//    window and is the figure to compare between the harvest tree's benchmark and the shipped
//    tree's (target: harvest <= 1.3 x shipped). Both print the memory a harvest build holds for
//    200,000 harvested entries.
//
// The last line repeats the ratios of 1.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/fnv1a.h"
#include "loader/build_table.h"
#include "loader/harvest/harvest_set.h"
#include "loader/scan/page_translation.h"
#include "loader/scan/scan_pass.h"
#include "loader/scan_schedule.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/loader_threads.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/loader/scan/scan_catalog.h"

namespace {

using dx::loader::kPageWords;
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

// The page digest as it was: FNV-1a over the page's 4,096 bytes, seeded with the prefix word.
uint64_t oldPageDigest(uint64_t prefix, const unsigned char* page) {
    return dx::fnv1a64(page, ScanArena::kPage, (prefix ^ dx::kFnv1aOffset) * dx::kFnv1aPrime);
}

struct SteadyFigures {
    double pass;
    double walk;
    double copy;
    double copyAndDigest;
    double copyAndOldDigest;
};

// A full entry window of the row in row 1, every page committed and filled with words of all
// kinds, a few of them pointers into the far area, as a window of game data.
struct FullWindow {
    const dx::loader::BuildProfile& row = dx::loader::kBuildTable[1];
    ScanArena arena{dx::test::gameLayout(row)};
    size_t pages = row.entryWindowSize / ScanArena::kPage;

    FullWindow() {
        arena.commit(arena.layout().entryFirst, pages);
        arena.commitTextAreas();
        std::mt19937_64 random(7);
        auto* words = reinterpret_cast<uint64_t*>(arena.entryPage(0));
        const uint64_t farText = arena.page(arena.layout().farFirst);
        for (size_t i = 0; i < row.entryWindowSize / 8; ++i)
            words[i] = random() % 4 == 0 ? farText + random() % 65536 : random();
    }
};

SteadyFigures steadyStatePass(FullWindow& full) {
    const dx::loader::BuildProfile& row = full.row;
    const size_t pages = full.pages;
    dx::loader::PageCache cache;
    const dx::loader::Catalog& catalog = dx::test::scanTestCatalog();
    dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache);
    dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache);
    std::printf("entry window: %zu pages (%.1f MB), %zu cached after two passes\n", pages,
                static_cast<double>(row.entryWindowSize) / 1e6, cache.size());

    // The page and the word before it, as the pass copies them.
    dx::loader::PageCopy page{};
    volatile uint64_t sink = 0;
    const unsigned char* window = reinterpret_cast<const unsigned char*>(full.arena.entryPage(0));
    auto copyPage = [&](size_t p) {
        const unsigned char* at = window + p * ScanArena::kPage;
        page.words[0] = 0;  // the window's first page has no walked word before it
        if (p != 0)
            std::memcpy(&page.words[0], at - 8, 8);
        std::memcpy(&page.words[1], at, ScanArena::kPage);
    };
    auto scanPass = [&] { dx::loader::runScanPass(catalog, row, row.entryWindowSize, cache); };
    // The pass's fixed part: the walk over the address space and the far area's region queries.
    auto addressWalk = [&] { dx::loader::runScanPass(catalog, row, 0, cache); };
    auto plainCopy = [&] {
        uint64_t total = 0;
        for (size_t p = 0; p < pages; ++p) {
            copyPage(p);
            total += page.words[1 + p % kPageWords];
        }
        sink = sink + total;
    };
    auto copyAndDigest = [&] {
        uint64_t total = 0;
        for (size_t p = 0; p < pages; ++p) {
            copyPage(p);
            total += dx::loader::pageDigest(page.words[0], &page.words[1]);
        }
        sink = sink + total;
    };
    auto copyAndOldDigest = [&] {
        uint64_t total = 0;
        for (size_t p = 0; p < pages; ++p) {
            copyPage(p);
            total += oldPageDigest(page.words[0],
                                   reinterpret_cast<const unsigned char*>(&page.words[1]));
        }
        sink = sink + total;
    };
    // One run of each contender per round, so that a busy moment of the machine weighs on all.
    SteadyFigures best{1e300, 1e300, 1e300, 1e300, 1e300};
    for (int round = 0; round < 9; ++round) {
        best.pass = std::min(best.pass, bestOf(1, scanPass));
        best.walk = std::min(best.walk, bestOf(1, addressWalk));
        best.copy = std::min(best.copy, bestOf(1, plainCopy));
        best.copyAndDigest = std::min(best.copyAndDigest, bestOf(1, copyAndDigest));
        best.copyAndOldDigest = std::min(best.copyAndOldDigest, bestOf(1, copyAndOldDigest));
    }
    std::printf("steady-state pass        %8.2f ms   pass / copy = %.2f (target <= 3)\n",
                best.pass * 1e3, best.pass / best.copy);
    std::printf("  of it the address walk %8.2f ms   (a pass over no pages)\n", best.walk * 1e3);
    std::printf("plain copy               %8.2f ms\n", best.copy * 1e3);
    std::printf("copy + page digest       %8.2f ms\n", best.copyAndDigest * 1e3);
    std::printf("copy + old FNV-1a        %8.2f ms   new / old = %.3f\n",
                best.copyAndOldDigest * 1e3, best.copyAndDigest / best.copyAndOldDigest);

    const double fresh = bestOf(5, [&] {
        cache.clear();
        scanPass();
    });
    std::printf(
        "pass, empty page cache   %8.2f ms   / copy = %.2f (%s build; compare with the "
        "other tree's)\n",
        fresh * 1e3, fresh / best.copy, DX_HARVEST_BUILD ? "harvest" : "shipped");
    return best;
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

// The loader thread's loop (loader_thread.cpp) over the full window, on a thread of its own.
struct LoopThread {
    FullWindow& full;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::atomic<double> longestPass{0};  // seconds, after the warm-up pass

    static DWORD WINAPI run(void* argument) {
        auto& self = *static_cast<LoopThread*>(argument);
        const dx::loader::BuildProfile& row = self.full.row;
        dx::loader::PageCache cache;
        dx::loader::ScanSchedule schedule(row, GetTickCount64());
        // Warm, as in a game that has run a while: the first pass translated what it could.
        dx::loader::runScanPass(dx::test::scanTestCatalog(), row, row.entryWindowSize, cache);
        while (!self.stop) {
            const dx::loader::ScanTurn turn = schedule.next(GetTickCount64(), 0);
            if (turn.clearCache)
                cache.clear();
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            dx::loader::runScanPass(dx::test::scanTestCatalog(), row, turn.scanLength, cache);
            QueryPerformanceCounter(&end);
            self.longestPass = std::max(self.longestPass.load(), seconds(start, end));
            ++self.passes;
            for (uint32_t slept = 0; slept < turn.pauseMs && !self.stop; slept += 100)
                Sleep(100);
        }
        return 0;
    }
};

void loopOverFullWindow(FullWindow& full, const SteadyFigures& steady) {
    constexpr int kRunSeconds = 20;
    LoopThread loop{full};
    HANDLE thread = CreateThread(nullptr, 0, &LoopThread::run, &loop, 0, nullptr);
    if (thread == nullptr) {
        std::printf("the loop thread did not start\n");
        return;
    }
    Sleep(500);  // past the warm-up pass
    const double before = dx::test::threadTimes(thread).cpuSeconds;
    const int passesBefore = loop.passes;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    Sleep(kRunSeconds * 1000);
    const double after = dx::test::threadTimes(thread).cpuSeconds;
    const int passes = loop.passes - passesBefore;
    QueryPerformanceCounter(&end);
    loop.stop = true;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    const double wall = seconds(start, end);
    std::printf(
        "fully committed %.1f MB window: one steady pass %.2f ms = %.3f %% of one core at "
        "a pass every 2.5 s (target < 0.5 %%)\n",
        static_cast<double>(full.row.entryWindowSize) / 1e6, steady.pass * 1e3,
        100 * steady.pass / 2.5);
    std::printf(
        "  the loader's loop over it for %.0f s (%d passes; the cache emptied every 15 s, and the "
        "longest pass, %.0f ms, translates every page again after that): CPU %.3f s = %.3f %% of "
        "one core\n",
        wall, passes, loop.longestPass * 1e3, after - before, 100 * (after - before) / wall);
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

    // Every loader thread from 30 s after the game's start on: those running then (the loader
    // thread, the font and interface threads while they live) and any started during the window.
    LARGE_INTEGER began = start;
    QueryPerformanceCounter(&now);
    if (const double since = seconds(began, now); since < 30)
        Sleep(static_cast<DWORD>((30 - since) * 1000));
    HANDLE process_ = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.id());
    std::vector<HANDLE> threads =
        process_ ? loaderThreads(process_, process.id()) : std::vector<HANDLE>();
    if (threads.empty()) {
        std::printf("loader thread not found in the game process\n");
    } else {
        std::vector<DWORD> ids;
        std::vector<double> before;
        for (HANDLE thread : threads) {
            ids.push_back(GetThreadId(thread));
            before.push_back(threadTimes(thread).cpuSeconds);
        }
        QueryPerformanceCounter(&start);
        Sleep(static_cast<DWORD>(runSeconds) * 1000);
        for (HANDLE later : loaderThreads(process_, process.id())) {
            if (std::find(ids.begin(), ids.end(), GetThreadId(later)) != ids.end()) {
                CloseHandle(later);
                continue;
            }
            threads.push_back(later);
            before.push_back(0);
        }
        double all = 0;
        double loaderThread = 0;
        for (size_t i = 0; i < threads.size(); ++i) {
            const double used = threadTimes(threads[i]).cpuSeconds - before[i];
            all += used;
            if (i == 0)
                loaderThread = used;
        }
        QueryPerformanceCounter(&now);
        const double wall = seconds(start, now);
        std::printf(
            "loader threads (%zu) from %.0f s to %.0f s after the game's start: CPU %.3f s = %.2f "
            "%% "
            "of one core (target < 5 %%); of it the loader thread %.2f %%\n",
            threads.size(), seconds(began, start), seconds(began, now), all, 100 * all / wall,
            100 * loaderThread / wall);
    }
    SetEvent(exit);
    process.wait(20000);
    for (HANDLE event : {show, calm, exit})
        CloseHandle(event);
}

}  // namespace

int main(int argc, char** argv) {
    SteadyFigures steady;
    {
        FullWindow full;
        steady = steadyStatePass(full);
        loopOverFullWindow(full, steady);
    }
    harvestMemory();
    runningGame(argc > 1 ? std::atoi(argv[1]) : 60);
    std::printf("pass / copy = %.2f (target <= 3); copy + page digest / copy + old FNV-1a = %.3f\n",
                steady.pass / steady.copy, steady.copyAndDigest / steady.copyAndOldDigest);
    return 0;
}
