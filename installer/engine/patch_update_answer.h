// The product website's answers to the update check, read from their bodies: the patch endpoint's
// answer and the product listing. Platform-free: the client in patch_update.h fetches the bodies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "installer/platform/errors.h"
#include "installer/platform/json_decode.h"

namespace dx {

// Result of the update check; also the JSON object the page receives.
struct PatchUpdate {
    std::string LatestVersion;
    bool HasUpdate = false;
};
Json toJson(const PatchUpdate& update);

// Largest answer bodies of the patch endpoint and of the product listing.
inline constexpr size_t kPatchUpdateBodyLimit = 65536;
inline constexpr size_t kProductListingBodyLimit = 524288;

// A published version: 1 to 32 characters, each an ASCII letter, a digit, ".", "+" or "-".
bool isPublishedVersion(std::string_view version);

// The patch endpoint's answer to the question for `slug` with the carried `version` (trimmed): an
// update when the body (at most kPatchUpdateBodyLimit bytes) names the same slug and version, a
// published latest version, "hasUpdate", and a "status" that agrees with it; otherwise the error
// "yama sürümü yanıtı geçersiz".
Result<std::optional<PatchUpdate>> readPatchUpdate(std::string_view body, std::string_view slug,
                                                   std::string_view version);

// The product listing's answer for `productId` with the carried `version` (trimmed): the first
// free product of that id with a published release, an update when its version differs from
// `version` (one leading "v" ignored on each side); none when no product qualifies; the error
// "ürün sürümü yanıtı geçersiz" for a body over kProductListingBodyLimit bytes or of another shape.
Result<std::optional<PatchUpdate>> readProductListing(std::string_view body,
                                                      std::string_view productId,
                                                      std::string_view version);

}  // namespace dx
