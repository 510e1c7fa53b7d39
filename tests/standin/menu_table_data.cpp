// Prints the identity of the stand-in game's anchored menu table for the build's default release
// data: "digest <SHA-256 of its texts, each with its zero byte, a null entry as the empty text>"
// and "mask <45 words in hex>" (bit i mod 64 of word i / 64 set for each translated entry).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "tests/standin/menu_tables.h"

int main() {
    using dx::standin::kMenuTableEntries;
    std::string signature;
    std::vector<uint64_t> mask((kMenuTableEntries + 63) / 64);
    for (size_t i = 0; i < kMenuTableEntries; ++i) {
        signature += dx::standin::menuTableText(i).value_or("");
        signature += '\0';
        if (dx::standin::menuTableEntryTranslated(i))
            mask[i / 64] |= uint64_t{1} << (i % 64);
    }
    const auto digest = dx::sha256(signature);
    if (!digest)
        return 1;
    std::printf("digest %s\nmask", dx::sha256Hex(*digest).c_str());
    for (const uint64_t word : mask)
        std::printf(" %016llx", static_cast<unsigned long long>(word));
    std::printf("\n");
    return 0;
}
