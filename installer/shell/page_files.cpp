/*
 * Turns a request address into a status and, on success, the bytes and media type of a bundled
 * file. Control narrows step by step: the origin is checked and cut off, then query and fragment,
 * and what remains is looked up in the bundle.
 */
#include "installer/shell/page_files.h"

#include <string>
#include <utility>

namespace dx {
namespace {

// The match is case-sensitive, so "/LOGO.PNG" gets the generic binary type.
std::string_view contentType(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
    };
    for (const auto& [suffix, type] : kTypes)
        if (path.ends_with(suffix))
            return type;
    return "application/octet-stream";
}

}  // namespace

std::optional<PageFile> findPageFile(const Bundle& bundle, std::string_view path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    // Only the bare root is mapped to an index file: "/app.js" becomes "frontend/app.js".
    const std::string file = "frontend" + std::string(path == "/" ? "/index.html" : path);
    const std::optional<std::span<const uint8_t>> bytes = bundle.find(file);
    if (!bytes)
        return std::nullopt;
    return PageFile{*bytes, contentType(file)};
}

PageAnswer answerPageRequest(const Bundle& bundle, std::string_view origin,
                             std::string_view address) {
    if (!address.starts_with('/')) {
        // Another site, or another scheme or port of this one: the page reaches no network.
        if (!address.starts_with(origin) || !address.substr(origin.size()).starts_with('/'))
            return PageAnswer{403, "Forbidden", std::nullopt};
        address.remove_prefix(origin.size());
    }
    // Without either mark the search gives npos and substr keeps the whole path.
    address = address.substr(0, address.find_first_of("?#"));
    std::optional<PageFile> file = findPageFile(bundle, address);
    if (!file)
        return PageAnswer{404, "Not Found", std::nullopt};
    return PageAnswer{200, "OK", file};
}

}  // namespace dx
