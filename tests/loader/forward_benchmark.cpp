// Benchmark: the cost of a call through the loader's forwarding stub against a direct call of the
// same function in the stand-in original, once resolution has happened. Prints nanoseconds per
// call and their ratio. Run by hand:
//   scripts/wine-run build/windows/tests/bin/loader_forward_benchmark.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/standin/standin_video_abi.h"

namespace {

using namespace dx::standin;
using Function = VideoFunction<VideoKind::Float>;  // eight float arguments, four on the stack

std::filesystem::path besideThisProgram(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path() / name;
}

// Best of several rounds, in nanoseconds per call.
double timeCalls(Function* function, int index) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    constexpr int kCalls = 2'000'000;
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        volatile float sink = 0;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        for (int i = 0; i < kCalls; ++i)
            sink = sink + VideoSentinels<VideoKind::Float>::call(function, index);
        QueryPerformanceCounter(&end);
        const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                               static_cast<double>(frequency.QuadPart);
        best = std::min(best, seconds * 1e9 / kCalls);
    }
    return best;
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "dorvex-forward-benchmark";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / ".dx-backup");
    std::filesystem::copy_file(besideThisProgram(L"..\\..\\dist\\bink2w64.dll"),
                               folder / "bink2w64.dll");
    std::filesystem::copy_file(besideThisProgram(L"standin-bink.dll"),
                               folder / ".dx-backup" / "bink2w64.dll");

    HMODULE loader =
        LoadLibraryExW((folder / "bink2w64.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr) {
        std::printf("cannot load the loader\n");
        return 1;
    }
    constexpr int kIndex = 2;  // BinkCloseTrack: a float-kind export
    auto* forwarded = reinterpret_cast<Function*>(GetProcAddress(loader, "BinkCloseTrack"));
    forwarded(0, 0, 0, 0, 0, 0, 0, 0);  // resolves the forwarding table
    HMODULE original = GetModuleHandleW((folder / ".dx-backup" / "bink2w64.dll").c_str());
    auto* direct = reinterpret_cast<Function*>(GetProcAddress(original, "BinkCloseTrack"));
    if (forwarded == nullptr || direct == nullptr)
        return 1;

    const double directNs = timeCalls(direct, kIndex);
    const double forwardedNs = timeCalls(forwarded, kIndex);
    std::printf("direct call:    %.2f ns\n", directNs);
    std::printf("forwarded call: %.2f ns\n", forwardedNs);
    std::printf("ratio forwarded/direct: %.3f (forwarding adds %.2f ns)\n", forwardedNs / directNs,
                forwardedNs - directNs);
    // The game's own library stays loaded for the life of the process, so the folder is left for
    // the next run to replace.
    return 0;
}
