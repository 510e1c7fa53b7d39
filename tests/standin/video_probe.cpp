// Test helper: loads a video library by path and calls one of its exports with the sentinel
// arguments of standin_video_abi.h.
//
//   standin-video-probe.exe DLL_PATH INDEX
//
// Prints "loaded" once the library is loaded, then "result <hex bits>" after the call; exit code
// 0. A library that cannot be loaded gives exit code 2. A call that ends the process prints no
// result line.
#include <windows.h>

#include <bit>
#include <cstdio>
#include <cwchar>

#include "loader/video_exports.h"
#include "tests/standin/standin_video_abi.h"

namespace {

#define DX_PROBE_NAME(index, name) #name,
constexpr const char* kNames[] = {DX_VIDEO_EXPORTS(DX_PROBE_NAME)};
#undef DX_PROBE_NAME

using namespace dx::standin;

template <VideoKind K>
uint64_t callExport(FARPROC address, int index) {
    const auto result =
        VideoSentinels<K>::call(reinterpret_cast<VideoFunction<K>*>(address), index);
    if constexpr (K == VideoKind::Integer)
        return result;
    else if constexpr (K == VideoKind::Double)
        return std::bit_cast<uint64_t>(result);
    else
        return std::bit_cast<uint32_t>(result);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 64;
    const int index = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    if (index < 0 || index >= DX_VIDEO_EXPORT_COUNT)
        return 64;
    HMODULE library = LoadLibraryExW(argv[1], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return 2;
    std::printf("loaded\n");
    std::fflush(stdout);
    FARPROC address = GetProcAddress(library, kNames[index]);
    if (address == nullptr)
        return 3;
    uint64_t bits = 0;
    switch (videoKind(index)) {
        case VideoKind::Integer:
            bits = callExport<VideoKind::Integer>(address, index);
            break;
        case VideoKind::Double:
            bits = callExport<VideoKind::Double>(address, index);
            break;
        case VideoKind::Float:
            bits = callExport<VideoKind::Float>(address, index);
            break;
    }
    std::printf("result %016llx\n", static_cast<unsigned long long>(bits));
    std::fflush(stdout);
    return 0;
}
