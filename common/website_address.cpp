/*
 * Parses a website base address by cutting one view down step by step, trailing slashes, then
 * scheme, then port, so that what remains is the host.
 */
#include "common/website_address.h"

namespace dx {

std::optional<WebsiteAddress> parseWebsiteAddress(std::wstring_view address) {
    while (!address.empty() && address.back() == L'/')
        address.remove_suffix(1);
    WebsiteAddress website;
    website.base = std::wstring(address);
    // The comparison is exact: an upper-case scheme gives none.
    if (address.starts_with(L"https://")) {
        address.remove_prefix(8);
    } else if (address.starts_with(L"http://")) {
        address.remove_prefix(7);
        website.secure = false;
        website.port = 80;
    } else {
        return std::nullopt;
    }
    if (address.empty() || address.find_first_of(L"/?#@\\ ") != std::wstring_view::npos)
        return std::nullopt;
    if (const size_t colon = address.rfind(L':'); colon != std::wstring_view::npos) {
        const std::wstring_view digits = address.substr(colon + 1);
        // Five digits at most keep the sum below 100000, so it cannot overflow before the range
        // test.
        if (digits.empty() || digits.size() > 5)
            return std::nullopt;
        unsigned port = 0;
        for (const wchar_t c : digits) {
            if (c < L'0' || c > L'9')
                return std::nullopt;
            port = port * 10 + static_cast<unsigned>(c - L'0');
        }
        if (port == 0 || port > 65535)
            return std::nullopt;
        website.port = port;
        address = address.substr(0, colon);
        if (address.empty())
            return std::nullopt;
    }
    website.host = std::wstring(address);
    return website;
}

}  // namespace dx
