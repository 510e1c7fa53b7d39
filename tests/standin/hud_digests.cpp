// Prints the SHA-256 of code ranges of the stand-in hook module, one line of 64 hexadecimal digits
// per range, for the build's default release data:
//   standin-hud-digests ROW START END [ROW START END ...]
// ROW is 0 (Steam layout) or 2 (Xbox layout); START and END are offsets (decimal or 0x-hex).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/sha256.h"
#include "tests/standin/hud_module.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: standin-hud-digests ROW START END [ROW START END ...]\n");
        return 2;
    }
    for (int i = 1; i + 2 < argc; i += 3) {
        const unsigned long row = std::strtoul(argv[i], nullptr, 0);
        const unsigned long long start = std::strtoull(argv[i + 1], nullptr, 0);
        const unsigned long long end = std::strtoull(argv[i + 2], nullptr, 0);
        if ((row != 0 && row != 2) || end < start || end > dx::standin::HudModule::kImageSize) {
            std::fprintf(stderr, "bad range %s %s %s\n", argv[i], argv[i + 1], argv[i + 2]);
            return 2;
        }
        dx::standin::HudModule module(row == 0 ? dx::loader::kSteamHudLayout
                                               : dx::loader::kXboxHudLayout);
        const auto digest = dx::sha256(std::span<const uint8_t>(module.at(start), end - start));
        if (!digest)
            return 1;
        for (const uint8_t byte : *digest)
            std::printf("%02x", byte);
        std::printf("\n");
    }
    return 0;
}
