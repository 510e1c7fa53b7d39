// libFuzzer target: the page-file resolver on any address path, with a bundle that also carries
// the profile and a payload. A path it accepts gives the bytes of one of the page's own files
// (under "frontend/"), never anything else the program carries.
#include <map>
#include <string>

#include "installer/shell/page_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const dx::MemoryBundle& bundle() {
    static const dx::MemoryBundle carried(std::map<std::string, std::string, std::less<>>{
        {"frontend/index.html", "<!doctype html><title>Dorvex</title>"},
        {"frontend/style.css", "body { color: #F5F5F7; }"},
        {"frontend/js/main.js", "import './bridge.js';"},
        {"frontend/js/bridge.js", "export const bridge = {};"},
        {"frontend/mw19-logo.png", "\x89PNG"},
        {"games/mw19/game.json", "{\"id\": \"steam-2000950\"}"},
        {"games/mw19/payload/bink2w64.dll", "MZ loader"},
        {"games/mw19/payload/Dorvex-MW19-Splash.exe", "MZ splash"},
    });
    return carried;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view path = dx::fuzz::text(data, size);
    const std::optional<dx::PageFile> file = dx::findPageFile(bundle(), path);
    if (!file)
        return 0;
    bool ownFile = false;
    for (const std::string& carried : bundle().paths()) {
        const std::span<const uint8_t> bytes = *bundle().find(carried);
        if (bytes.data() == file->bytes.data() && bytes.size() == file->bytes.size())
            ownFile = carried.starts_with("frontend/");
    }
    DX_FUZZ_CHECK(ownFile);
    DX_FUZZ_CHECK(!file->contentType.empty());
    return 0;
}
