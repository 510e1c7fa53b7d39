// The page's files as both window hosts serve them: from the files the program carries under
// "frontend/", never from disk.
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

}  // namespace dx
