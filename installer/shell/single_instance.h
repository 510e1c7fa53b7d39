// One installer per user: the first start holds a named mutex for its life; a second start finds
// it held, brings the running installer's window (or its question about the browser) to the front
// and ends. The preview host counts as a running installer too.
#pragma once

#include <optional>
#include <string>

#include "common/win32_handles.h"

namespace dx {

class SingleInstance {
  public:
    // The claim of this process; none when another installer of the user holds it already. A
    // mutex that cannot be made at all (no user identity) lets the program run.
    static std::optional<SingleInstance> claim();

  private:
    explicit SingleInstance(ScopedHandle mutex) : mutex_(std::move(mutex)) {}
    ScopedHandle mutex_;
};

// The mutex's name for the user running this process: "Local\Dorvex-Installer-" + the user's SID.
std::string singleInstanceName();

// Shows and activates the running installer's window, restored when minimised, or its question
// about the browser (a dialog titled "Dorvex - " + `title`); nothing when neither shows (the
// preview host, or a window not shown yet).
void bringRunningInstallerToFront(const std::string& title);

}  // namespace dx
