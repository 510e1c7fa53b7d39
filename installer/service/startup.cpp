/*
 * Constructs the service first and then asks it whether loading failed, so callers get either a
 * loaded service or null.
 */
#include "installer/service/startup.h"

#include <windows.h>

namespace dx {

std::string startupErrorLine(std::string_view text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    // Zero-padded to 20 characters including the last space, well within the buffer.
    std::snprintf(stamp, sizeof stamp, "%04u/%02u/%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::string line = stamp;
    line += text;
    line += '\n';
    return line;
}

std::unique_ptr<AppService> startService(std::shared_ptr<const Bundle> bundle,
                                         std::shared_ptr<Shell> shell, AppEngines engines,
                                         std::FILE* err) {
    auto service =
        std::make_unique<AppService>(std::move(bundle), std::move(shell), std::move(engines));
    if (std::optional<Error> error = service->loadError()) {
        const std::string line = startupErrorLine(error->text());
        std::fwrite(line.data(), 1, line.size(), err);
        // Flushed at once, so the line is out however the program ends after the null return.
        std::fflush(err);
        return nullptr;
    }
    return service;
}

}  // namespace dx
