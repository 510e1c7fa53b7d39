// The product website the splash talks to: a build setting (scheme, host, optional port).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dx::splash {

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

// The website of this build (DORVEX_WEBSITE), none when the setting does not parse.
const std::optional<WebsiteAddress>& productWebsite();

// The game's patch page on `website`: base + "/call-of-duty-modern-warfare-2019".
std::wstring patchPageAddress(const WebsiteAddress& website);

}  // namespace dx::splash
