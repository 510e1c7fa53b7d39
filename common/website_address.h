// The product website's base address as the build setting gives it: scheme, host, optional port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dx {

struct WebsiteAddress {
    bool secure = true;
    std::wstring host;
    unsigned port = 443;
    // The base address as configured, without a trailing slash.
    std::wstring base;
};

// Parses "https://host[:port]" (or "http://host[:port]"); none for anything else, including a
// path, a user part or a port outside 1..65535.
std::optional<WebsiteAddress> parseWebsiteAddress(std::wstring_view address);

}  // namespace dx
