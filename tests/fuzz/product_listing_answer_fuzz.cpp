// libFuzzer target: the product listing from any body, for one add-on product and the carried
// version. A product found has a published version and counts as an update exactly when it differs
// from the carried one (a leading "v" aside); a listing of that product alone, free, gives the same
// result.
#include <string>

#include "installer/engine/patch_update_answer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kProduct = "dublaj-paketi";
constexpr std::string_view kVersion = "v1.0.10";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = dx::fuzz::text(data, size);
    const dx::Result<std::optional<dx::PatchUpdate>> update =
        dx::readProductListing(body, kProduct, kVersion);
    if (!update) {
        DX_FUZZ_CHECK(update.error().text() == "ürün sürümü yanıtı geçersiz");
        return 0;
    }
    DX_FUZZ_CHECK(body.size() <= dx::kProductListingBodyLimit);
    if (!*update)
        return 0;
    const dx::PatchUpdate& found = **update;
    DX_FUZZ_CHECK(dx::isPublishedVersion(found.LatestVersion));
    std::string_view released = found.LatestVersion;
    if (released.starts_with('v'))
        released.remove_prefix(1);
    DX_FUZZ_CHECK(found.HasUpdate == (released != "1.0.10"));

    const dx::Json alone = {
        {"products",
         {{{"id", kProduct}, {"priceKurus", 0}, {"release", {{"version", found.LatestVersion}}}}}}};
    const dx::Result<std::optional<dx::PatchUpdate>> again =
        dx::readProductListing(alone.dump(), kProduct, kVersion);
    DX_FUZZ_CHECK(again && *again && (*again)->LatestVersion == found.LatestVersion &&
                  (*again)->HasUpdate == found.HasUpdate);
    return 0;
}
