/*
 * Pulls folder names out of Steam's text files by cutting single lines at their double quotes.
 * Both readers take lines from a LineReader and use the text at index 3 as the value, but they
 * treat a read error differently: the library reader fails as a whole, the manifest reader returns
 * an empty name.
 */
#include "installer/discovery/steam_files.h"

#include <string_view>

#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

// `text` cut at every double quote, at most `limit` parts (the last holds the rest); no limit
// when it is 0.
std::vector<std::string_view> splitQuotes(std::string_view text, size_t limit = 0) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t quote = text.find('"');
        if (quote == std::string_view::npos || (limit != 0 && parts.size() + 1 == limit)) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.substr(0, quote));
        text.remove_prefix(quote + 1);
    }
}

}  // namespace

Result<std::vector<std::string>> parseSteamLibraryLines(LineReader& lines) {
    std::vector<std::string> libraries;
    std::string_view line;
    while (lines.next(line)) {
        line = trimBlanks(line);
        if (!line.starts_with("\"path\""))
            continue;
        // The line "path" "D:\\Games" gives an empty part, path, a blank, D:\\Games and an empty
        // part. A key without a value gives only three parts and is skipped.
        const std::vector<std::string_view> parts = splitQuotes(line);
        if (parts.size() < 4)
            continue;
        libraries.push_back(cleanPath(singleBackslashes(parts[3])));
    }
    if (const Error* error = lines.error())
        return fail(*error);
    return libraries;
}

std::string steamManifestInstallDirLines(LineReader& lines) {
    std::string_view line;
    while (lines.next(line)) {
        const std::vector<std::string_view> parts = splitQuotes(trimBlanks(line), 5);
        // An empty first part means that the line begins with a quote. An empty value must be
        // dropped before cleanPath, which would turn it into ".".
        if (parts.size() < 4 || !parts[0].empty() || parts[1] != "installdir" || parts[3].empty())
            continue;
        return cleanPath(singleBackslashes(parts[3]));
    }
    return {};
}

}  // namespace dx
