/*
 * Chooses the web-view library to load from folders named in the registry, judging each by the
 * version in its last element and by whether the library is there. A place that fails a check is
 * passed over for the next one, so a stale machine-wide entry does not hide a working per-user
 * runtime.
 */
#include "installer/shell/webview_runtime.h"

#include <array>
#include <charconv>

#include "installer/platform/files.h"
#include "installer/platform/paths.h"
#include "installer/platform/registry.h"

namespace dx {

bool isUsableWebViewVersion(std::string_view version) {
    constexpr std::array<unsigned, 4> kMinimum = {86, 0, 616, 0};
    std::array<unsigned, 4> parts{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        // The number must fill the whole part: "86a", an empty part or a value too large for
        // unsigned is refused.
        if (part.empty() || error != std::errc() || end != part.data() + part.size())
            return false;
        // A dot must follow the first three parts and not the fourth, so "86.0.616" fails at its
        // third part.
        if ((i + 1 < parts.size()) != (dot != std::string_view::npos))
            return false;  // exactly four parts
        version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    }
    return parts >= kMinimum;
}

std::optional<WebViewRuntime> findWebViewRuntime() {
    const std::pair<RegistryHive, std::string_view> places[] = {
        {RegistryHive::localMachine, kWebViewClientStateMachine},
        {RegistryHive::currentUser, kWebViewClientStateUser},
    };
    for (const auto& [hive, path] : places) {
        const std::optional<RegistryKey> key = RegistryKey::openForValues(hive, path);
        if (!key)
            continue;
        const std::optional<std::string> value = key->readText("EBWebView");
        if (!value)
            continue;
        const std::string folder = cleanPath(stripQuotesAndBlanks(*value));
        if (!isUsableWebViewVersion(basePath(folder)))
            continue;
        std::string dll = joinPath({folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"});
        if (existsAsFile(dll))
            return WebViewRuntime{folder, std::move(dll)};
    }
    return std::nullopt;
}

}  // namespace dx
