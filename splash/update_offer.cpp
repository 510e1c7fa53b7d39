#include "splash/update_offer.h"

#include <nlohmann/json.hpp>

namespace dx::splash {
namespace {

enum class Read { Ok, Missing, WrongType };

// A named value with the tolerance of the reading: a missing key keeps the default, a value of
// another type (null included) refuses the whole answer.
Read readString(const nlohmann::json& object, const char* key, std::string& out) {
    const auto found = object.find(key);
    if (found == object.end())
        return Read::Missing;
    if (!found->is_string())
        return Read::WrongType;
    out = found->get<std::string>();
    return Read::Ok;
}

Read readBool(const nlohmann::json& object, const char* key, bool& out) {
    const auto found = object.find(key);
    if (found == object.end())
        return Read::Missing;
    if (!found->is_boolean())
        return Read::WrongType;
    out = found->get<bool>();
    return Read::Ok;
}

std::wstring asciiToWide(std::string_view text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

bool isWellFormedVersion(std::string_view version) {
    if (version.empty() || version.size() > 32)
        return false;
    for (const char c : version) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                             (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    return true;
}

std::string readUpdateOffer(std::string_view body, std::string_view installed) {
    // Invalid JSON or invalid UTF-8 in a string both make the parse fail: no offer.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return {};

    std::string slug, currentVersion, status, latestVersion;
    bool hasUpdate = false;
    if (readString(document, "slug", slug) == Read::WrongType || slug != kGameSlug)
        return {};
    if (readString(document, "currentVersion", currentVersion) == Read::WrongType ||
        currentVersion != installed)
        return {};
    if (readString(document, "status", status) == Read::WrongType || status != "update_available")
        return {};
    if (readBool(document, "hasUpdate", hasUpdate) == Read::WrongType || !hasUpdate)
        return {};
    if (readString(document, "latestVersion", latestVersion) == Read::WrongType ||
        !isWellFormedVersion(latestVersion))
        return {};
    return latestVersion;
}

std::wstring offerVersionLine(std::string_view installed, std::string_view offered) {
    // Both versions are ASCII: the installed one is a constant, the offered one passed
    // isWellFormedVersion.
    return L"Kurulu sürüm " + asciiToWide(installed) + L"   \u00B7   Yeni sürüm " +
           asciiToWide(offered);
}

UpdateOffer makeUpdateOffer(std::string_view offered, std::wstring pageAddress) {
    return {offerVersionLine(kInstalledPatchVersion, offered), std::move(pageAddress)};
}

}  // namespace dx::splash
