// libFuzzer target: an Epic launcher manifest (".item") from any bytes. A location found is a
// cleaned path with "\" separators, and a manifest that holds only that location gives it back.
#include <string>

#include "installer/discovery/epic_manifest.h"
#include "installer/platform/json_decode.h"
#include "installer/platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const dx::Result<std::string> location = dx::parseEpicManifest(dx::fuzz::text(data, size));
    if (!location) {
        DX_FUZZ_CHECK(location.error().text().starts_with("json: "));
        return 0;
    }
    if (location->empty())
        return 0;
    DX_FUZZ_CHECK(location->find('/') == std::string::npos);
    DX_FUZZ_CHECK(dx::cleanPath(*location) == *location);
    const dx::Json manifest = {{"InstallLocation", *location}};
    const dx::Result<std::string> again = dx::parseEpicManifest(manifest.dump());
    DX_FUZZ_CHECK(again.has_value() && *again == *location);
    return 0;
}
