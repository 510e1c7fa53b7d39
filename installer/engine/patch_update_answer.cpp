/*
 * Turns the body of a website answer into an optional PatchUpdate, or into one fixed error per
 * kind of answer. The unnamed namespace holds structs shaped like the JSON and the decodeJson
 * overloads that fill them, the outer ones reaching the inner ones through their fields. The two
 * read functions check the size first, then decode, then test the values. Nothing is kept between
 * calls.
 */
#include "installer/engine/patch_update_answer.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace dx {
namespace {

// A boolean that also tells whether it was there: absent and null both leave it unset.
struct PresentBool {
    std::optional<bool> value;
};

Status decodeJson(const Json& value, PresentBool& out, std::string_view path) {
    // Null is a success here and leaves the value unset; readPatchUpdate then refuses the answer.
    if (value.is_null())
        return {};
    bool flag = false;
    // The dx:: is needed: ordinary lookup of the bare name stops at the overloads in this unnamed
    // namespace, which hide those declared in dx itself.
    if (Status status = dx::decodeJson(value, flag, path); !status)
        return status;
    out.value = flag;
    return {};
}

// The answer of the patch endpoint.
struct PatchUpdateAnswer {
    std::string slug;
    std::string currentVersion;
    std::string latestVersion;
    std::string status;
    PresentBool hasUpdate;
};

Status decodeJson(const Json& value, PatchUpdateAnswer& out, std::string_view path) {
    return decodeObject(value, path,
                        {field("slug", out.slug), field("currentVersion", out.currentVersion),
                         field("latestVersion", out.latestVersion), field("status", out.status),
                         field("hasUpdate", out.hasUpdate)});
}

// The product listing.
struct ProductRelease {
    std::string version;
};

struct Product {
    std::string id;
    int32_t priceKurus = 0;
    std::optional<ProductRelease> release;
};

struct ProductListing {
    std::vector<Product> products;
};

Status decodeJson(const Json& value, ProductRelease& out, std::string_view path) {
    return decodeObject(value, path, {field("version", out.version)});
}

// Absent and null leave the release unset.
Status decodeJson(const Json& value, std::optional<ProductRelease>& out, std::string_view path) {
    if (value.is_null())
        return {};
    // Decoded into a local first, so that a failure leaves `out` as it was.
    ProductRelease release;
    if (Status status = decodeJson(value, release, path); !status)
        return status;
    out = std::move(release);
    return {};
}

Status decodeJson(const Json& value, Product& out, std::string_view path) {
    return decodeObject(
        value, path,
        {field("id", out.id), field("priceKurus", out.priceKurus), field("release", out.release)});
}

Status decodeJson(const Json& value, ProductListing& out, std::string_view path) {
    return decodeObject(value, path, {field("products", out.products)});
}

// Strips a single lower-case "v": "v1.2" becomes "1.2", while "V1.2" stays. The result points into
// the caller's characters.
std::string_view withoutLeadingV(std::string_view version) {
    if (version.starts_with('v'))
        version.remove_prefix(1);
    return version;
}

}  // namespace

Json toJson(const PatchUpdate& update) {
    return Json{{"latestVersion", update.LatestVersion}, {"hasUpdate", update.HasUpdate}};
}

bool isPublishedVersion(std::string_view version) {
    if (version.empty() || version.size() > 32)
        return false;
    for (const char c : version) {
        const bool letterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '.' && c != '+' && c != '-')
            return false;
    }
    return true;
}

Result<std::optional<PatchUpdate>> readPatchUpdate(std::string_view body, std::string_view slug,
                                                   std::string_view version) {
    PatchUpdateAnswer answer;
    // The order matters: hasUpdate.value is tested before the status comparison dereferences it. A
    // body of exactly 65536 bytes still passes; an answer with hasUpdate true and status
    // "up_to_date" does not.
    if (body.size() > kPatchUpdateBodyLimit || !decodeJsonText(body, answer) ||
        answer.slug != slug || answer.currentVersion != version || !answer.hasUpdate.value ||
        !isPublishedVersion(answer.latestVersion) ||
        answer.status != (*answer.hasUpdate.value ? "update_available" : "up_to_date"))
        return fail(Error("yama sürümü yanıtı geçersiz"));
    return PatchUpdate{answer.latestVersion, *answer.hasUpdate.value};
}

Result<std::optional<PatchUpdate>> readProductListing(std::string_view body,
                                                      std::string_view productId,
                                                      std::string_view version) {
    ProductListing listing;
    if (body.size() > kProductListingBodyLimit || !decodeJsonText(body, listing))
        return fail(Error("ürün sürümü yanıtı geçersiz"));
    for (const Product& product : listing.products) {
        // A product that fails one of these tests is passed over without an error, so a later
        // entry with the same id can still answer.
        if (product.id != productId || product.priceKurus != 0 || !product.release ||
            !isPublishedVersion(product.release->version))
            continue;
        const std::string& released = product.release->version;
        // Versions are compared for difference, not for order: a listed "v1.2" against a carried
        // "1.2" gives false, "1.3" against "1.2" gives true. LatestVersion keeps the "v" as
        // listed.
        return PatchUpdate{released, withoutLeadingV(released) != withoutLeadingV(version)};
    }
    return std::optional<PatchUpdate>();
}

}  // namespace dx
