// libFuzzer target: the patch endpoint's answer from any body, for the shipped profile's slug and
// version. An accepted answer names a published version; the same answer written out plainly is
// accepted with the same result; and it is refused for a slug that differs in letter case only.
#include <string>

#include "installer/engine/patch_update_answer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kSlug = "call-of-duty-modern-warfare-2019";
constexpr std::string_view kVersion = "v1.0.10";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = dx::fuzz::text(data, size);
    const dx::Result<std::optional<dx::PatchUpdate>> update =
        dx::readPatchUpdate(body, kSlug, kVersion);
    if (!update) {
        DX_FUZZ_CHECK(update.error().text() == "yama sürümü yanıtı geçersiz");
        return 0;
    }
    DX_FUZZ_CHECK(update->has_value());
    const dx::PatchUpdate& found = **update;
    DX_FUZZ_CHECK(body.size() <= dx::kPatchUpdateBodyLimit);
    DX_FUZZ_CHECK(dx::isPublishedVersion(found.LatestVersion));

    const dx::Json plain = {{"slug", kSlug},
                            {"currentVersion", kVersion},
                            {"latestVersion", found.LatestVersion},
                            {"status", found.HasUpdate ? "update_available" : "up_to_date"},
                            {"hasUpdate", found.HasUpdate}};
    const dx::Result<std::optional<dx::PatchUpdate>> again =
        dx::readPatchUpdate(plain.dump(), kSlug, kVersion);
    DX_FUZZ_CHECK(again && *again && (*again)->LatestVersion == found.LatestVersion &&
                  (*again)->HasUpdate == found.HasUpdate);
    DX_FUZZ_CHECK(!dx::readPatchUpdate(body, "Call-of-duty-modern-warfare-2019", kVersion));
    return 0;
}
