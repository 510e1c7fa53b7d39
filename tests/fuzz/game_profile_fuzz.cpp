// libFuzzer target: the game profile from any bytes. A profile that loads has a valid distribution
// and depends only on the JSON value, not on how it is written: the same document written compactly
// and indented loads as an equal profile.
#include "installer/profile/manifest.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = dx::fuzz::text(data, size);
    const dx::Result<dx::GameManifest> profile = dx::decodeManifest(bytes);
    if (!profile)
        return 0;
    DX_FUZZ_CHECK(dx::validateDistribution(profile->distribution).has_value());
    DX_FUZZ_CHECK(profile->payloads == nullptr);

    const dx::Result<dx::Json> document = dx::parseJson(bytes);
    DX_FUZZ_CHECK(document.has_value());
    for (const int indent : {-1, 2}) {
        const dx::Result<dx::GameManifest> again = dx::decodeManifest(document->dump(indent));
        DX_FUZZ_CHECK(again.has_value());
        DX_FUZZ_CHECK(*again == *profile);
    }
    // A dual-store profile never agrees with itself (a Steam profile names no Xbox package), and
    // agrees with its Steam twin: the same profile without the Xbox package, when it lists digests.
    if (dx::isDualStoreProfile(*profile)) {
        DX_FUZZ_CHECK(!dx::checkDualStoreAgreement(*profile, *profile).has_value());
        dx::GameManifest steam = *profile;
        steam.xboxPackageVersion.clear();
        steam.xboxAppUserModelId.clear();
        DX_FUZZ_CHECK(dx::checkDualStoreAgreement(*profile, steam).has_value() ==
                      !steam.supportedExeSha256.empty());
    }
    return 0;
}
