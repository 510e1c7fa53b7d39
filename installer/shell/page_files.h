// The page's files as both window hosts serve them: from the files the program carries under
// "frontend/", never from disk, and nothing from any other site.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "installer/profile/bundle.h"

namespace dx {

struct PageFile {
    std::span<const uint8_t> bytes;
    std::string_view contentType;  // e.g. "text/html; charset=utf-8"
};

// The file for the address path `path` ("/" is "/index.html"; no query or fragment); none when
// the page has no such file.
std::optional<PageFile> findPageFile(const Bundle& bundle, std::string_view path);

// A host's answer to a request for a file of the page.
struct PageAnswer {
    int status;                    // 200, 403 (another site) or 404 (the page has no such file)
    std::string_view reason;       // "OK", "Forbidden", "Not Found"
    std::optional<PageFile> file;  // with 200
};

// The answer to a request for `address` by the page served from `origin` (scheme and host, no
// trailing slash). `address` is an absolute address, which must lie under `origin` + "/", or a
// path of the origin ("/..."); its query and fragment are ignored.
PageAnswer answerPageRequest(const Bundle& bundle, std::string_view origin,
                             std::string_view address);

}  // namespace dx
