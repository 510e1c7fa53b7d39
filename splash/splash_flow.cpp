#include "splash/splash_flow.h"

#include <objbase.h>

#include <optional>
#include <thread>

#include "splash/pending_update_slot.h"
#include "splash/progress_law.h"
#include "splash/splash_window.h"

namespace dx::splash {

int runSplashProgram(HINSTANCE instance, const std::function<void()>& updateCheck) {
    const bool comReady =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

    // Without a thread for the check the splash still runs, just without an offer.
    std::optional<std::thread> check;
    try {
        check.emplace([&updateCheck] {
            try {
                updateCheck();
            } catch (...) {
            }
        });
    } catch (...) {
    }

    int result = runSplashWindow(instance, std::nullopt, kSplashAutoCloseMs);

    // The check bounds its own time; an offer it deposits after the splash window closed is shown
    // in a window of its own.
    if (check)
        check->join();
    if (std::optional<UpdateOffer> offer = pendingUpdateSlot().takeOffer())
        result = runSplashWindow(instance, std::move(offer), 0);

    if (comReady)
        CoUninitialize();
    return result;
}

}  // namespace dx::splash
