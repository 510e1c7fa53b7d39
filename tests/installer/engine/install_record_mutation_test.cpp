// Mutated install records and profiles: no input crashes the readers (the host build runs this
// under AddressSanitizer and UBSan), and a record that was read is written back in a form that
// reads back to the same record. (clang's libFuzzer cannot build this code here: clang 14 lacks
// std::expected with GCC 12's library.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "installer/engine/install_state.h"
#include "installer/profile/manifest.h"

namespace dx {
namespace {

std::string mutate(std::string text, std::mt19937& random) {
    static const std::string tokens[] = {"null",
                                         "[]",
                                         "{}",
                                         "\"",
                                         ",",
                                         ":",
                                         "\\u0000",
                                         "1e999",
                                         "-1",
                                         "18446744073709551616",
                                         "\"..\\\\x\"",
                                         "\xC4",
                                         "\xEF\xBB\xBF",
                                         "\"İnstalled\"",
                                         "[[[[",
                                         "}}}}"};
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < edits; ++i) {
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
            case 0:
                if (!text.empty() && at < text.size())
                    text[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            case 2:
                text.insert(at, tokens[random() % std::size(tokens)]);
                break;
            default: {
                const size_t from = text.empty() ? 0 : random() % text.size();
                text.insert(at, text.substr(from, random() % 16));
            }
        }
    }
    return text;
}

TEST(InstallRecordMutationTest, MutatedRecordsAndProfiles) {
    const std::string seeds[] = {
        R"({"pilotExecutableSha256": "ab", "gameId": "steam-2000950", "Hashes": {"bink2w64.dll":
        "11", "a": "2"}, "version": "v1.0.10", "installed": ["bink2w64.dll",
        "Dorvex-MW19-Splash.exe"], "backups": [], "extra": {"k": [1, null]}})",
        R"({"id": "x", "steamAppId": 2000950, "files": [{"target": "a", "bytes": 3,
        "originalBackup": {"legacyCopy": "b"}}], "supportedExeBuilds": [{"timestamp": 1}],
        "theme": {"stepLabels": ["01 // DOĞRULAMA"]}, "distribution": "pirated"})",
    };
    std::mt19937 random(20261203);
    int records = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = mutate(seeds[i % 2], random);
        if (Result<InstallState> state = decodeInstallState(text)) {
            ++records;
            for (const std::string& entry : state->installed)
                (void)validPayloadPath(entry);
            const std::string written = encodeInstallState(*state);
            Result<InstallState> again = decodeInstallState(written);
            ASSERT_TRUE(again) << written;
            ASSERT_EQ(encodeInstallState(*again), written) << text;
        }
        (void)decodeManifest(text);
        (void)validProductId(text);
    }
    // The mutations keep a good share of the records readable, so the round trip is exercised.
    EXPECT_GT(records, 1000);
}

}  // namespace
}  // namespace dx
