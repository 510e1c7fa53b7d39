/*
 * Reads the arguments in one pass and checks which options may go together only afterwards, so
 * their order does not matter.
 */
#include "installer/service/command_line.h"

#include <charconv>

namespace dx {

Result<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool portGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--preview") {
            line.preview = true;
        } else if (arg == "--support-bundle") {
            line.supportBundle = true;
            // In `--support-bundle --preview` the next argument is left for the loop to read as an
            // option; a folder is skipped by `++i`.
            if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                line.bundleFolder = args[++i];
        } else if (arg == "--no-browser") {
            line.openBrowser = false;
        } else if (arg == "--port") {
            if (i + 1 == args.size())
                return fail(Error("--port bir bağlantı noktası numarası ister"));
            const std::string& number = args[++i];
            unsigned value = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), value);
            // from_chars stops at the first non-digit without an error, so 80x is caught by `end`
            // and 70000 by the range.
            if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
                value < 1 || value > 65535)
                return fail(errorf("geçersiz bağlantı noktası: %q (1-65535 olmalı)", number));
            line.port = static_cast<uint16_t>(value);
            portGiven = true;
        } else {
            return fail(errorf("bilinmeyen seçenek: %q", arg));
        }
    }
    if ((portGiven || !line.openBrowser) && !line.preview)
        return fail(Error("--port ve --no-browser yalnızca --preview ile kullanılır"));
    // Testing `preview` is enough: the other two options without it have already failed above.
    if (line.supportBundle && line.preview)
        return fail(Error("--support-bundle başka seçenekle kullanılmaz"));
    return line;
}

}  // namespace dx
