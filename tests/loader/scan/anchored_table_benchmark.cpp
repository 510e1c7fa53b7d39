// Benchmark of the anchored menu table. Prints figures; run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_anchored_table_benchmark.exe
//
// The stand-in game's table (2,842 entries, 1,086 of them translated) with the sample translation
// and the default release data's digest and mask, translated once. Then per call:
// 1. the steady state of a scan pass: translateAnchoredTable on the unchanged table (one copy of
//    22,736 bytes and one comparison), beside a plain copy of the same bytes;
// 2. a fresh check of the same table: signature over its 2,842 texts (translations mapped back to
//    their sources) and its SHA-256, as a process's first pass or a changed table costs, with the
//    SHA-256 of the CPU's instructions and of the system provider.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "loader/catalog.h"
#include "loader/scan/string_tables.h"
#include "tests/loader/loader_sandbox.h"
#include "tests/loader/scan/scan_arena.h"
#include "tests/standin/menu_tables.h"
#include "tests/support/tree_file.h"

namespace {

using dx::loader::AnchoredTable;
using dx::test::ScanArena;

// Microseconds per call of `work`, best of five rounds of `calls` calls.
template <typename Work>
double microsecondsPerCall(int calls, Work work) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int call = 0; call < calls; ++call)
            work();
        QueryPerformanceCounter(&end);
        best = std::min(best, static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 /
                                  static_cast<double>(frequency.QuadPart) / calls);
    }
    return best;
}

}  // namespace

int main() {
    const std::string catalogBytes = dx::test::readBytes(dx::test::treeFile(DX_SAMPLE_CATALOG));
    dx::loader::Catalog catalog;
    if (!catalog.load(catalogBytes.data(), catalogBytes.size())) {
        std::printf("the sample translation does not load\n");
        return 1;
    }
    dx::test::ArenaLayout layout;
    layout.farPages = 32;
    layout.nearFirst = 48;
    ScanArena arena(layout);
    arena.commitTextAreas();
    const uintptr_t table = arena.page(layout.farFirst + 24) + 0x48;
    for (size_t i = 0; i < dx::standin::kMenuTableEntries; ++i) {
        const auto text = dx::standin::menuTableText(i);
        ScanArena::put(table + 8 * i, text ? arena.farText(*text) : 0);
    }
    const dx::loader::RangeList farRanges = arena.farRanges();
    const dx::loader::AnchoredTableIdentity& identity = dx::loader::releaseAnchoredTable();

    AnchoredTable steady(catalog, identity);
    if (!steady.translateAnchoredTable(table, farRanges)) {
        std::printf("the stand-in table does not match the release data\n");
        return 1;
    }
    std::vector<unsigned char> copy(dx::loader::kAnchoredTableBytes);
    volatile unsigned char sink = 0;
    const double plain = microsecondsPerCall(10000, [&] {
        std::memcpy(copy.data(), reinterpret_cast<const void*>(table), copy.size());
        sink = sink + copy[copy.size() / 2];
    });
    const double steadyPass =
        microsecondsPerCall(10000, [&] { steady.translateAnchoredTable(table, farRanges); });
    std::printf(
        "steady state (copy + compare of %zu bytes): %.2f us per pass; plain copy %.2f us\n",
        copy.size(), steadyPass, plain);

    double freshCpu = 0;
    for (const bool system : {false, true}) {
        dx::detail::forceSha256SystemProvider(system);
        const bool cpu = dx::detail::sha256UsesCpuInstructions();
        const double fresh = microsecondsPerCall(20, [&] {
            AnchoredTable first(catalog, identity);
            first.translateAnchoredTable(table, farRanges);
        });
        std::printf(
            "fresh signature + digest (SHA-256 %s): %.1f us per check, %.0f x the steady "
            "state\n",
            cpu ? "CPU instructions" : "system provider", fresh, fresh / steadyPass);
        if (!system)
            freshCpu = fresh;
    }
    dx::detail::forceSha256SystemProvider(false);
    std::printf("ratio steady pass / plain copy: %.2f; fresh check / steady pass: %.0f\n",
                steadyPass / plain, freshCpu / steadyPass);
    return 0;
}
