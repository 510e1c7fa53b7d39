// The stand-in game: a ModernWarfare.exe that imports bink2w64.dll the way the game does, so the
// loader is loaded by the system loader at start, and calls video functions with mixed argument
// kinds. Built several times with different image sizes (DX_STANDIN_BUILD), each build one game
// build identity.
//
//   ModernWarfare.exe [output FILE] [fonts|fonts-altered DELAY_MS] [world SHOW_EVENT CALM_EVENT]
//                     [harvest-texts] [hud] [wait EVENT_NAME] [videos]
//
// Commands run in order. Started without arguments (as the installer starts the game), it takes
// them from the environment variable DX_STANDIN_COMMANDS, when set. "output" appends everything
// the game prints to FILE. "world" lays out the game's localized texts in memory the way the build
// it stands for does, and starts the game threads that read them (game_memory.h); setting
// SHOW_EVENT prints what the game shows, setting CALM_EVENT stops its chaos thread. "videos" calls
// three video exports with the sentinel arguments of standin_video_abi.h and prints
// "video <name> ok" or "video <name> wrong"; "wait" runs on until the named event (made when
// missing) is set (at most 60 seconds, 120 with a world), so a test decides when the game exits.
// "fonts" (before "world") has a game thread use the world's fonts DELAY_MS after the layout and
// print what it read; "fonts-altered" first changes one byte of the game's own fonts
// (font_world.h). "hud" (builds 0 and 2) starts the speaker-label display of hud_game.h and prints
// what its text setter received at exit. "harvest-texts" (after "world") adds the entries of
// harvest_texts.h, which the sample translation cannot serve.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "loader/video_exports.h"
#include "tests/standin/font_world.h"
#include "tests/standin/game_memory.h"
#include "tests/standin/harvest_world.h"
#include "tests/standin/hud_game.h"
#include "tests/standin/standin_video_abi.h"

using dx::standin::VideoArgT;
using dx::standin::videoKind;
using dx::standin::VideoKind;
using dx::standin::VideoResult;
using dx::standin::VideoSentinels;

#define DX_STANDIN_IMPORT(index, name)                                                      \
    extern "C" __declspec(dllimport) VideoResult<videoKind(index)> name(                    \
        VideoArgT<index, 0>, VideoArgT<index, 1>, VideoArgT<index, 2>, VideoArgT<index, 3>, \
        VideoArgT<index, 4>, VideoArgT<index, 5>, VideoArgT<index, 6>, VideoArgT<index, 7>);
DX_VIDEO_EXPORTS(DX_STANDIN_IMPORT)
#undef DX_STANDIN_IMPORT

// Each build differs from the others in image size by this many pages of data.
__attribute__((
    used)) static volatile const unsigned char kBuildPadding[(DX_STANDIN_BUILD + 1) * 4096] = {
    DX_STANDIN_BUILD + 1};

namespace {

template <VideoKind K>
void callVideo(const char* name, dx::standin::VideoFunction<K>* function, int index) {
    const bool ok = VideoSentinels<K>::call(function, index) == VideoSentinels<K>::expected(index);
    std::printf("video %s %s\n", name, ok ? "ok" : "wrong");
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 1) {
        wchar_t commands[4096];
        const DWORD length = GetEnvironmentVariableW(L"DX_STANDIN_COMMANDS", commands, 4096);
        if (length > 0 && length < 4096) {
            // The program name first, as on a command line.
            const std::wstring line = std::wstring(L"game ") + commands;
            argv = CommandLineToArgvW(line.c_str(), &argc);
            if (argv == nullptr)
                return 2;
        }
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wcscmp(argv[i], L"output") == 0 && _wfreopen(argv[i + 1], L"a", stdout) == nullptr)
            return 2;
    }
    std::printf("game build %d\n", static_cast<int>(kBuildPadding[0]) - 1);
    std::fflush(stdout);
    DWORD waitLimit = 60000;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"world") == 0 && i + 2 < argc) {
            const bool started = dx::standin::startGameWorld(
                dx::standin::poolLayoutOf(DX_STANDIN_BUILD), argv[i + 1], argv[i + 2]);
            std::printf("world %s\n", started ? "ready" : "failed");
            std::fflush(stdout);
            waitLimit = 120000;
            i += 2;
        } else if ((std::wcscmp(argv[i], L"fonts") == 0 ||
                    std::wcscmp(argv[i], L"fonts-altered") == 0) &&
                   i + 1 < argc) {
            dx::standin::useFontsAfter(
                static_cast<uint32_t>(std::wcstoul(argv[i + 1], nullptr, 10)), argv[i][5] == L'-');
            ++i;
        } else if (std::wcscmp(argv[i], L"harvest-texts") == 0) {
            const bool laidOut =
                dx::standin::layOutHarvestTexts(dx::standin::poolLayoutOf(DX_STANDIN_BUILD));
            std::printf("harvest texts %s\n", laidOut ? "ready" : "failed");
            std::fflush(stdout);
        } else if (std::wcscmp(argv[i], L"hud") == 0) {
            std::printf("hud %s\n", dx::standin::startHudGame() ? "ready" : "unavailable");
            std::fflush(stdout);
        } else if (std::wcscmp(argv[i], L"output") == 0 && i + 1 < argc) {
            ++i;  // applied before the first line
        } else if (std::wcscmp(argv[i], L"videos") == 0) {
            callVideo<videoKind(28)>("BinkOpen", &BinkOpen, 28);                    // double result
            callVideo<videoKind(44)>("BinkSetFileOffset", &BinkSetFileOffset, 44);  // float result
            callVideo<videoKind(75)>("RADTimerRead", &RADTimerRead, 75);  // integer result
        } else if (std::wcscmp(argv[i], L"wait") == 0 && i + 1 < argc) {
            // Made here when the caller has not (a test outside Windows sets it later).
            HANDLE event = CreateEventW(nullptr, TRUE, FALSE, argv[++i]);
            if (event != nullptr) {
                WaitForSingleObject(event, waitLimit);
                CloseHandle(event);
            }
        }
    }
    dx::standin::printHudResult();
    return 0;
}
