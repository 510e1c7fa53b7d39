/*
 * Supplies the website named by the build setting and the patch page address derived from it.
 */
#include "splash/website.h"

#include "splash/update_offer.h"

#ifndef DORVEX_WEBSITE
#error "DORVEX_WEBSITE must name the product website (set by the build)"
#endif

namespace dx::splash {

const std::optional<WebsiteAddress>& productWebsite() {
    // Parsed once, on the first call; the L"" prefix makes a plain macro literal wide.
    static const std::optional<WebsiteAddress> website = parseWebsiteAddress(L"" DORVEX_WEBSITE);
    return website;
}

std::wstring patchPageAddress(const WebsiteAddress& website) {
    return website.base + L"/" + std::wstring(kGameSlug.begin(), kGameSlug.end());
}

}  // namespace dx::splash
