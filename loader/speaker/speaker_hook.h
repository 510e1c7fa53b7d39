// The speaker-label hook of the Steam and Xbox PC builds: an interface thread that waits for the
// first translatable label, proves the game code once, and joins the game's callback list; and the
// callback, which the game then runs on its own interface thread, where it hands the Turkish label
// to the game's text-setting function.
//
// The hook never waits on a game lock (it only tries to enter the callback lock) and writes no game
// memory but the callback count and list, inside that lock.
#pragma once

#include <windows.h>

#include <cstdint>

#include "loader/build_table.h"
#include "loader/speaker/hud_build.h"

namespace dx::loader {

// The callback the game calls with one 32-bit argument; one per build, since it carries no
// context of its own.
using HudCallback = void (*)(int32_t);
HudCallback hudCallbackOf(const HudBuild& build);

// Points the build's callback at the module at `base` and forgets its owner thread. The interface
// thread calls this once before it registers the callback.
void attachHudCallback(const HudBuild& build, uintptr_t base);

enum class HudPoll {
    NoLabel,        // no translatable speaker label this time
    CodeMismatch,   // the code check failed: the thread ends
    NotRegistered,  // the lock is busy or unusable, or the list is full: retried next time
    Registered,     // the callback is in the list (now, or already was)
};

// One interface thread's state: the code check runs at the first translatable label only.
class SpeakerHook {
  public:
    SpeakerHook(uintptr_t base, const BuildProfile& row, const HudBuild& build);

    // One 40 ms turn of the interface thread.
    HudPoll poll();

  private:
    bool registerCallback();

    uintptr_t base_;
    const BuildProfile& row_;
    const HudBuild& build_;
    bool checked_ = false;
};

// The interface threads; the argument is the matched row of kBuildTable. Each acts only for its
// own row (0 for Steam, 2 for Xbox) and then runs until the process ends or the code check fails.
DWORD WINAPI steamInterfaceThread(void* row);
DWORD WINAPI xboxInterfaceThread(void* row);

}  // namespace dx::loader
