// The stand-in for the game's own video library: the 76 exports of the real one, each giving a
// result that depends on its index and on every argument (standin_video_abi.h), plus one extra
// export that tells where the last call returns to, so a test can see that a forwarded call
// returns straight to its caller.
//
// Built a second time with one export renamed, as an original that lacks a function.
#include <windows.h>

#include <atomic>

#include "loader/video_exports.h"
#include "tests/standin/standin_video_abi.h"

namespace {
std::atomic<void*> g_lastReturnAddress{nullptr};
}

extern "C" __declspec(dllexport) void* StandinLastReturnAddress() {
    return g_lastReturnAddress.load();
}

using dx::standin::VideoArgT;
using dx::standin::videoKind;
using dx::standin::VideoResult;
using dx::standin::videoResult;

#define DX_STANDIN_EXPORT(index, name)                                       \
    extern "C" __declspec(dllexport) VideoResult<videoKind(index)> name(     \
        VideoArgT<index, 0> a, VideoArgT<index, 1> b, VideoArgT<index, 2> c, \
        VideoArgT<index, 3> d, VideoArgT<index, 4> e, VideoArgT<index, 5> f, \
        VideoArgT<index, 6> g, VideoArgT<index, 7> h) {                      \
        g_lastReturnAddress.store(__builtin_return_address(0));              \
        return videoResult<videoKind(index)>(index, a, b, c, d, e, f, g, h); \
    }
DX_VIDEO_EXPORTS(DX_STANDIN_EXPORT)

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
