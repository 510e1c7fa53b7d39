// The splash program's main flow: the splash run beside the update check, then the offer run
// when an offer is still waiting.
#pragma once

#include <windows.h>

#include <functional>

namespace dx::splash {

// Runs the whole program with `updateCheck` as the update-check task (checkForPatchUpdate in the
// product) and returns the process exit code: the result of the last window run.
int runSplashProgram(HINSTANCE instance, const std::function<void()>& updateCheck);

}  // namespace dx::splash
