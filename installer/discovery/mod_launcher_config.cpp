#include "installer/discovery/mod_launcher_config.h"

#include <optional>

#include "common/utf.h"
#include "installer/platform/blanks.h"
#include "installer/platform/paths.h"

namespace dx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls `visit` with every line of `content` (split at line feeds), byte order mark dropped and
// trimmed, skipping empty lines and lines that begin with one of `comments`; stops when `visit`
// returns true.
template <class Visit>
void forEachLine(std::string_view content, std::string_view comments, Visit visit) {
    while (true) {
        const size_t feed = content.find('\n');
        std::string_view line = content.substr(0, feed);
        if (line.starts_with(kByteOrderMark))
            line.remove_prefix(kByteOrderMark.size());
        line = trimBlanks(line);
        if (!line.empty() && comments.find(line.front()) == std::string_view::npos && visit(line))
            return;
        if (feed == std::string_view::npos)
            return;
        content.remove_prefix(feed + 1);
    }
}

// The key before the first "=" when it equals `key` ignoring letter case; then the value after
// it, trimmed.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !equalFold(trimBlanks(line.substr(0, equals)), key))
        return std::nullopt;
    return trimBlanks(line.substr(equals + 1));
}

// A TOML string value: 'literal' or "basic" where a backslash copies the next character alone.
// None when the value is of another kind or has no closing quote.
std::optional<std::string> tomlString(std::string_view value) {
    if (value.starts_with('\'')) {
        const size_t close = value.find('\'', 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::string(trimBlanks(value.substr(1, close - 1)));
    }
    if (!value.starts_with('"'))
        return std::nullopt;
    std::string text;
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '"')
            return std::string(trimBlanks(text));
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        text += value[i];
    }
    return std::nullopt;
}

}  // namespace

std::string parseVuzazadTomlText(std::string_view content) {
    std::optional<std::string> section;
    std::string result;
    forEachLine(content, "#", [&](std::string_view line) {
        if (line.starts_with('[')) {
            const size_t close = line.find(']', 1);
            if (close != std::string_view::npos)
                section = lowerUtf8(trimBlanks(line.substr(1, close - 1)));
            return false;
        }
        if (section && *section != "paths")
            return false;
        const std::optional<std::string_view> value = valueOf(line, "game_dir");
        if (!value || value->empty())
            return false;
        if (std::optional<std::string> text = tomlString(*value)) {
            result = std::move(*text);
            return true;
        }
        return false;
    });
    return result;
}

std::string parseDedadadaLauncherText(std::string_view content) {
    std::string result;
    forEachLine(content, "#;", [&](std::string_view line) {
        const std::optional<std::string_view> value = valueOf(line, "game_exe");
        if (!value)
            return false;
        std::string_view text = *value;
        while (text.starts_with('"'))
            text.remove_prefix(1);
        while (text.ends_with('"'))
            text.remove_suffix(1);
        if (isDriveAbsolutePath(text))
            result = std::string(trimBlanks(singleBackslashes(text)));
        return true;
    });
    return result;
}

}  // namespace dx
