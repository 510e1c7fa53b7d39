// The product website the splash talks to: a build setting (scheme, host, optional port).
#pragma once

#include <optional>
#include <string>

#include "common/website_address.h"

namespace dx::splash {

// The website of this build (DORVEX_WEBSITE), none when the setting does not parse.
const std::optional<WebsiteAddress>& productWebsite();

// The game's patch page on `website`: base + "/call-of-duty-modern-warfare-2019".
std::wstring patchPageAddress(const WebsiteAddress& website);

}  // namespace dx::splash
