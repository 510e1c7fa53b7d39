// The installer's start-up up to the window: create the service, and stop the program when the
// profile does not load.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "installer/profile/bundle.h"
#include "installer/service/appservice.h"

namespace dx {

// "YYYY/MM/DD HH:MM:SS <text>\n" with the local date and time.
std::string startupErrorLine(std::string_view text);

// Creates the service over `bundle`. When the profile does not load, writes the error line to `err`
// and returns null: the program then ends with status 1 before any window is shown.
std::unique_ptr<AppService> startService(std::shared_ptr<const Bundle> bundle,
                                         std::shared_ptr<Shell> shell, AppEngines engines,
                                         std::FILE* err);

}  // namespace dx
