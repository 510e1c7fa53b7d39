// Splash program entry: takes no arguments; whatever the command line holds is ignored.
#include <windows.h>

#include "splash/splash_flow.h"
#include "splash/update_check.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return dx::splash::runSplashProgram(instance, dx::splash::checkForPatchUpdate);
}
