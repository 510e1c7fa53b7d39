// Benchmark of the Steam build's font thread. Prints figures; run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_font_benchmark.exe [LIVES]
//
// 1. For scale, in this process with a reservation of the pool allocation's size: one candidate
//    walk of the whole address space (what the previous thread did every 10 ms) and the pool
//    watch's first walk, a pass with nothing changed and a walk of its map.
// 2. The stand-in game of build 0 (the Steam build) with the built loader and its world laid out:
//    the font thread's CPU time over its 25 s (GetThreadTimes, sampled while it runs) as a share of
//    one core, beside the loader's other threads; and which font bytes the game read.
// 3. Side by side in this process, the current thread and the previous one (kept in
//    previous_steam_font_thread.h), each on a fresh pool allocation of the real size with the
//    early entries, over LIVES lives (default 11) alternating between the two: the first life
//    runs its whole 25 s with no valid record (CPU share over its life while it keeps looking);
//    in each of the others both records become valid at random moments of the 25 s and the life
//    ends once both are exchanged (latency from the record's write to its exchange; 2 per life).
//    Throughout, one of the two early entries the catalog translates appears every 0.1-0.6 s
//    (latency from its write to its Turkish text), then is taken away again. The benchmark
//    observes by polling every millisecond, which adds up to about 1 ms to each latency.
// The last line gives the ratio of the two CPU shares.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "loader/build_table.h"
#include "loader/fonts/font_thread.h"
#include "loader/fonts/pool_candidates.h"
#include "loader/fonts/pool_watch.h"
#include "loader/scan/memory_regions.h"
#include "tests/loader/fonts/font_fixture.h"
#include "tests/loader/fonts/previous_steam_font_thread.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/loader_threads.h"

namespace {

using namespace dx;

constexpr uint64_t kRecordOffsets[loader::kFontSlotCount] = {0x200CE380, 0x200CE3A0};
constexpr uint64_t kThreadLifeMs = 25000;

double seconds() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Best time of `rounds` calls of `step`, in ms.
template <typename Step>
double bestMs(int rounds, Step step) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = seconds();
        step(round);
        best = std::min(best, seconds() - start);
    }
    return best * 1e3;
}

// One candidate walk as the previous Steam build's font thread made it every 10 ms: the regions it
// queries and its time (best of 20).
void candidateWalk(const char* what) {
    size_t regions = 0;
    const uintptr_t highest = loader::applicationSpace().highest;
    for (uintptr_t address = 0x10000; address < highest;) {
        const auto region = loader::queryRegion(address);
        if (!region || region->end <= address)
            break;
        ++regions;
        address = region->end;
    }
    const double ms =
        bestMs(20, [](int) { loader::forEachPoolCandidate([](uintptr_t) { return false; }); });
    std::printf("candidate walk, %s: %zu regions, %.3f ms\n", what, regions, ms);
}

// The pool watch in this process: its first walk, a pass with nothing changed (the free ranges
// a pool fits in and the known pools) and the walk of its map every 100 ms.
void poolWatchCosts() {
    loader::PoolWatch watch(kRecordOffsets[0], 100);
    uint64_t queries = watch.queries();
    const double first = bestMs(1, [&](int) { watch.update(0); });
    const uint64_t firstQueries = watch.queries() - queries;
    queries = watch.queries();
    const double pass = bestMs(20, [&](int round) {
        watch.update(10 + round);
        watch.forEachPool([](uintptr_t, const loader::MemoryRegion&) {});
    });
    const uint64_t passQueries = (watch.queries() - queries) / 20;
    queries = watch.queries();
    const double walk = bestMs(20, [&](int round) { watch.update(100 * (round + 1)); });
    const uint64_t walkQueries = (watch.queries() - queries) / 20;
    std::printf(
        "pool watch, with a pool allocation: first walk %llu queries %.3f ms; pass %llu "
        "queries %.3f ms; walk of its map %llu queries %.3f ms\n",
        static_cast<unsigned long long>(firstQueries), first,
        static_cast<unsigned long long>(passQueries), pass,
        static_cast<unsigned long long>(walkQueries), walk);
}

// The walks of this process, then with a pool allocation of the Steam build's size (about 152 GB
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
    poolWatchCosts();
    VirtualFree(pool, 0, MEM_RELEASE);
}

// The stand-in game of build 0 with the built loader: the font thread's share of one core over
// its life (negative when it was not found).
double standinGameShare() {
    using namespace dx::test;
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
    HANDLE game = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process.id());
    const std::vector<HANDLE> threads =
        game ? loaderThreads(game, process.id()) : std::vector<HANDLE>();
    std::printf("stand-in game: threads started in the loader: %zu\n", threads.size());
    if (game != nullptr) {
        size_t regions = 0;
        MEMORY_BASIC_INFORMATION info;
        const uintptr_t highest = loader::applicationSpace().highest;
        for (uintptr_t address = 0x10000;
             address < highest && VirtualQueryEx(game, reinterpret_cast<void*>(address), &info,
                                                 sizeof info) == sizeof info;
             address = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize)
            ++regions;
        std::printf("stand-in game: regions of its address space: %zu\n", regions);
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
    double fontShare = -1;
    for (size_t i = 0; i < threads.size(); ++i) {
        const Samples& s = samples[i];
        const double wall = static_cast<double>(s.lastTick - s.firstTick) / 1e3;
        const double share = wall > 0 ? 100 * (s.lastCpu - s.firstCpu) / wall : 0.0;
        std::printf(
            "stand-in game: loader thread %zu: %s, CPU %.3f s over %.2f s = %.2f %% of one "
            "core\n",
            i, s.ended ? "ended (the font thread)" : "running", s.lastCpu - s.firstCpu, wall,
            share);
        if (s.ended)
            fontShare = share;
    }
    if (fontShare < 0)
        std::printf("stand-in game: no loader thread ended: font thread not found\n");
    for (const std::string& line : splitLines(readBytes(output)))
        if (line.rfind("font ", 0) == 0)
            std::printf("stand-in game: %s\n", line.c_str());

    for (HANDLE thread : threads)
        CloseHandle(thread);
    if (game)
        CloseHandle(game);
    SetEvent(exit);
    process.wait(20000);
    CloseHandle(exit);
    return fontShare;
}

// The system's time for a font thread in this process; stop() moves it past the thread's life so
// that the thread ends at its next look at the clock.
class StoppableClock final : public loader::FontClock {
  public:
    uint64_t now() override { return GetTickCount64() + (stopped_.load() ? 2 * kThreadLifeMs : 0); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
    void stop() { stopped_ = true; }

  private:
    std::atomic<bool> stopped_{false};
};

struct ThreadRun {
    bool previous;
    StoppableClock clock;
    double cpuSeconds = 0;  // the thread's own CPU time when it ended
};

DWORD WINAPI fontThreadLife(void* argument) {
    auto& run = *static_cast<ThreadRun*>(argument);
    const loader::Catalog& catalog = test::earlyEntryCatalog();
    if (run.previous) {
        loader::FontRecords records;
        test::runPreviousSteamFontThread(catalog, run.clock, records);
    } else {
        loader::FontThread(loader::profileOf(loader::BuildRow::Steam), catalog, run.clock).run();
    }
    FILETIME created, exited, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        run.cpuSeconds =
            static_cast<double>(test::fileTimeValue(kernel) + test::fileTimeValue(user)) / 1e7;
    return 0;
}

// The figures of one algorithm over all its lives.
struct Figures {
    double fullLifeShare = -1;  // % of one core over a 25 s life with no valid record
    double cpuSeconds = 0;      // the other lives, until both records were exchanged
    double wallSeconds = 0;
    std::vector<double> fontMs;   // record written -> exchanged
    std::vector<double> entryMs;  // early entry written -> Turkish
};

// An early entry of the pool: where its key and English text lie, the translation it should get.
struct EarlyEntry {
    uintptr_t slot;
    uintptr_t key;
    uintptr_t english;
    uint64_t turkish;
};

void write(uintptr_t address, uint64_t value) {
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(address)).store(value);
}
uint64_t read(uintptr_t address) {
    return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(address)).load();
}

// Lays out the six early entries in `pool`: those the catalog translates are returned and left
// empty (they appear during the life), the others hold their key and text throughout.
std::vector<EarlyEntry> layOutEarlyEntries(const test::GamePool& pool) {
    std::vector<EarlyEntry> translated;
    for (const loader::FixedEntry& entry : loader::kEarlyMenuEntries) {
        const size_t page = entry.offset / 4096;
        pool.arena.commit(page, 1);
        const uintptr_t key = pool.arena.page(page) + (entry.offset % 4096 < 0x800 ? 0x900 : 0x100);
        std::memcpy(reinterpret_cast<void*>(key), entry.key.data(), entry.key.size());
        const uintptr_t english = key + 0x80;
        std::memcpy(reinterpret_cast<void*>(english), entry.expected.data(), entry.expected.size());
        const std::string keyText(entry.key);
        const loader::CatalogRecord* record = test::earlyEntryCatalog().findByKey(keyText.c_str());
        if (record != nullptr) {
            translated.push_back(
                {pool.at(entry.offset), key, english,
                 reinterpret_cast<uint64_t>(record->primaryVariants[0].translation)});
            continue;
        }
        write(pool.at(entry.offset), key);
        write(pool.at(entry.offset) + 8, english);
    }
    return translated;
}

// One life of the font thread (`previous` or current) on a fresh pool; the records become valid
// `fontAt` ms after the start (negative: never, and the thread runs its whole life). `seed` draws
// the early entries' moments.
void runLife(bool previous, const int64_t (&fontAt)[loader::kFontSlotCount], uint32_t seed,
             Figures& figures) {
    const loader::BuildProfile& row = loader::profileOf(loader::BuildRow::Steam);
    const test::GamePool pool(row);
    pool.arena.commit(kRecordOffsets[0] / 4096, 1);
    const std::vector<EarlyEntry> entries = layOutEarlyEntries(pool);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> entryPause(100, 600);

    ThreadRun run{previous, {}, 0};
    const double start = seconds();
    HANDLE thread = CreateThread(nullptr, 0, fontThreadLife, &run, 0, nullptr);
    const bool fullLife = fontAt[0] < 0;
    double fontWritten[loader::kFontSlotCount] = {0, 0};
    bool fontSeen[loader::kFontSlotCount] = {false, false};
    size_t entry = 0;
    double entryWritten = 0;
    double nextEntryAt = entryPause(random) / 1e3;
    while (WaitForSingleObject(thread, 1) == WAIT_TIMEOUT) {
        const double now = seconds();
        const double elapsed = now - start;
        for (int slot = 0; slot < loader::kFontSlotCount; ++slot) {
            if (fontAt[slot] < 0 || fontSeen[slot])
                continue;
            if (fontWritten[slot] == 0 && elapsed * 1e3 >= static_cast<double>(fontAt[slot])) {
                pool.putRecord(kRecordOffsets[slot], slot);
                fontWritten[slot] = seconds();
            } else if (fontWritten[slot] != 0 &&
                       pool.dataAt(kRecordOffsets[slot]) != pool.fonts.data(slot)) {
                figures.fontMs.push_back((now - fontWritten[slot]) * 1e3);
                fontSeen[slot] = true;
            }
        }
        const EarlyEntry& e = entries[entry];
        if (entryWritten == 0 && elapsed >= nextEntryAt) {
            write(e.slot + 8, e.english);
            write(e.slot, e.key);
            entryWritten = seconds();
        } else if (entryWritten != 0 && read(e.slot + 8) == e.turkish) {
            figures.entryMs.push_back((now - entryWritten) * 1e3);
            // Taken away again: the next appearance is of the other entry.
            write(e.slot, 0);
            write(e.slot + 8, e.english);
            entryWritten = 0;
            nextEntryAt = elapsed + entryPause(random) / 1e3;
            entry = (entry + 1) % entries.size();
        }
        if (!fullLife && fontSeen[0] && fontSeen[1])
            run.clock.stop();
    }
    const double wall = seconds() - start;
    CloseHandle(thread);
    if (fullLife) {
        figures.fullLifeShare = 100 * run.cpuSeconds / wall;
    } else {
        figures.cpuSeconds += run.cpuSeconds;
        figures.wallSeconds += wall;
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

void printRow(const char* what, double previous, double current, const char* unit) {
    std::printf("  %-58s %10.2f %s %10.2f %s\n", what, previous, unit, current, unit);
}

// Median, 95th percentile and largest of both, with how many each has.
void printLatencies(const char* what, const std::vector<double>& previous,
                    const std::vector<double>& current) {
    std::printf("  %s (%zu and %zu appearances)\n", what, previous.size(), current.size());
    printRow("  median", percentile(previous, 0.5), percentile(current, 0.5), "ms");
    printRow("  95th percentile", percentile(previous, 0.95), percentile(current, 0.95), "ms");
    printRow("  largest", percentile(previous, 1), percentile(current, 1), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    const int lives = argc > 1 ? std::max(2, std::atoi(argv[1])) : 11;
    candidateWalks();
    const double standinShare = standinGameShare();

    const test::FontSlotsAndLog slots;
    test::earlyEntryCatalog();
    std::mt19937 random(24);
    std::uniform_int_distribution<int64_t> moment(0, kThreadLifeMs - 100);
    Figures previous, current;
    for (int life = 0; life < lives; ++life) {
        int64_t fontAt[loader::kFontSlotCount] = {-1, -1};
        if (life > 0)
            for (int64_t& at : fontAt)
                at = moment(random);
        const uint32_t seed = static_cast<uint32_t>(random());
        runLife(true, fontAt, seed, previous);
        runLife(false, fontAt, seed, current);
        std::printf("life %d of %d: records at %lld and %lld ms\n", life + 1, lives,
                    static_cast<long long>(fontAt[0]), static_cast<long long>(fontAt[1]));
        std::fflush(stdout);
    }

    std::printf("Steam font thread in this process, pool allocation of the real size, %d lives:\n",
                lives);
    std::printf("  %-58s %13s %13s\n", "", "previous", "current");
    printRow("CPU share, 25 s life with no valid record", previous.fullLifeShare,
             current.fullLifeShare, "%");
    printRow("CPU share, lives until both records were exchanged",
             100 * previous.cpuSeconds / previous.wallSeconds,
             100 * current.cpuSeconds / current.wallSeconds, "%");
    printLatencies("record valid -> exchanged", previous.fontMs, current.fontMs);
    printLatencies("early entry written -> Turkish", previous.entryMs, current.entryMs);
    std::printf("stand-in game, current font thread over its life: %.2f %% of one core\n",
                standinShare);
    std::printf(
        "ratio previous / current: CPU share %.1fx (25 s life), record latency 95th "
        "percentile %.2fx\n",
        previous.fullLifeShare / current.fullLifeShare,
        percentile(previous.fontMs, 0.95) / percentile(current.fontMs, 0.95));
    return 0;
}
