// What the splash asks the product website and how it reads the answer into an offer.
#pragma once

#include <string>
#include <string_view>

#include "common/product_facts.h"

namespace dx::splash {

// The patch version this splash build belongs to: sent as the current version, compared with
// the answer and shown as the installed version.
inline constexpr std::string_view kInstalledPatchVersion = dx::product::kPatchVersion;
inline constexpr std::string_view kGameSlug = DX_UPDATE_SLUG;
inline constexpr std::string_view kUpdatePathPrefix =
    "/api/v1/patches/" DX_UPDATE_SLUG "/update?current_version=";
inline constexpr std::wstring_view kUserAgent = L"Dorvex-Loader/" DX_CORE_VERSION;

// What the update check hands to the window: the line under the offer's heading and the address
// the open button opens.
struct UpdateOffer {
    std::wstring versionLine;
    std::wstring pageAddress;
};

// True for a published version text: 1 to 32 characters, each an ASCII letter, digit, ".", "-"
// or "+".
bool isWellFormedVersion(std::string_view version);

// Reads the website's answer. Returns the offered version, or empty when the answer offers
// nothing for this game and `installed` version: not a JSON object, a key of the wrong type,
// slug/currentVersion/status/hasUpdate not as required, or a malformed latestVersion. A missing
// key reads as its default (empty text, false). Keys and values are compared exactly.
std::string readUpdateOffer(std::string_view body, std::string_view installed);

// "Kurulu sürüm <installed>   ·   Yeni sürüm <offered>".
std::wstring offerVersionLine(std::string_view installed, std::string_view offered);

// The offer for `offered` as the splash build shows it, opening `pageAddress`.
UpdateOffer makeUpdateOffer(std::string_view offered, std::wstring pageAddress);

}  // namespace dx::splash
