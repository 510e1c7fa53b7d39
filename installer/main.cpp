// Installer program entry: creates the service over the files carried inside the program; a
// profile that does not load ends the program with status 1 before any window. The window and the
// page come with the window host.
#include <windows.h>

#include <cstdio>

#include "installer/engine/resource_bundle.h"
#include "installer/service/startup.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const auto service =
        dx::startService(dx::programBundle(), nullptr, dx::systemEngines(), stderr);
    if (!service)
        return 1;
    return 0;
}
