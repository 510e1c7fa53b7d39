/*
 * Decodes game profiles with decodeManifest, first the real one from the source tree and then
 * small literals that each probe a rule of the decoder: key case, unknown keys, number ranges, the
 * distribution value and the wording of errors. The last test leaves JSON aside and builds two
 * GameManifest values in code, to check when an Xbox and a Steam profile count as describing the
 * same release.
 */
#include "installer/profile/manifest.h"
#include "tests/support/tree_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace dx {
namespace {

// A file that cannot be opened gives an empty string and no error, so the caller must check for
// emptiness before it decodes. Binary mode keeps the bytes as they are stored.
std::string readSourceProfile() {
    std::ifstream in(test::treeFile(DX_PROFILE_JSON), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ManifestTest, SourceProfileDecodes) {
    const std::string bytes = readSourceProfile();
    ASSERT_FALSE(bytes.empty());
    Result<GameManifest> manifest = decodeManifest(bytes);
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->id, "steam-2000950");
    EXPECT_EQ(manifest->steamAppId, 2000950u);
    EXPECT_EQ(manifest->installSubdir, ".");
    EXPECT_EQ(manifest->theme.cornerRadius, 12);
    EXPECT_EQ(manifest->theme.stepLabels.at(4), "05 // AKTİF");
    // The count is asserted before the entries are indexed. The two files cover both states of
    // originalBackup, present and absent.
    ASSERT_EQ(manifest->files.size(), 2u);
    ASSERT_TRUE(manifest->files[0].originalBackup.has_value());
    EXPECT_EQ(manifest->files[0].originalBackup->legacyCopy, "bink2w64_mwi_original.dll");
    EXPECT_FALSE(manifest->files[1].originalBackup.has_value());
    // decodeManifest sees only text, so it leaves the payload source null; readBundledManifest is
    // what attaches one.
    EXPECT_EQ(manifest->payloads, nullptr);
}

TEST(ManifestTest, KeysInAnyCaseAndUnknownKeys) {
    Result<GameManifest> manifest = decodeManifest(R"({
        "ID": "steam-1", "foo": 1, "Files": [{"TARGET": "a.dll", "bytes": 18446744073709551615,
        "originalBackup": null, "extra": {"x": [1]}}], "Theme": {"CornerRadius": 8}})");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->id, "steam-1");
    ASSERT_EQ(manifest->files.size(), 1u);
    EXPECT_EQ(manifest->files[0].target, "a.dll");
    // 18446744073709551615 is 2^64 - 1. It has to be read as an unsigned integer, since a double
    // would round it and a signed type could not hold it.
    EXPECT_EQ(manifest->files[0].bytes, UINT64_MAX);
    // An explicit null counts the same as a missing key.
    EXPECT_FALSE(manifest->files[0].originalBackup.has_value());
    EXPECT_EQ(manifest->theme.cornerRadius, 8);

    // An empty originalBackup object still marks the file as replacing a game file.
    Result<GameManifest> empty = decodeManifest(R"({"files": [{"originalBackup": {}}]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->files[0].originalBackup.has_value());
}

// Case is ignored for keys but not for this value: "Distribution" is taken as the key, while
// "Official" is refused. A missing and an empty value both load, and a trailing space is not
// trimmed. The error quotes the value with line breaks and quotation marks escaped, so the message
// stays on one line; letters beyond ASCII stay as they are.
TEST(ManifestTest, Distribution) {
    const struct {
        const char* document;
        const char* error;  // null when the profile loads
    } cases[] = {
        {R"({})", nullptr},
        {R"({"distribution": ""})", nullptr},
        {R"({"distribution": "official"})", nullptr},
        {R"({"Distribution": "pirated"})", nullptr},
        {R"({"distribution": "Official"})",
         "geçersiz dağıtım türü: \"Official\" (official veya pirated olmalı)"},
        {R"({"distribution": "pirated "})",
         "geçersiz dağıtım türü: \"pirated \" (official veya pirated olmalı)"},
        {R"({"distribution": "kırık\n\"x\""})",
         "geçersiz dağıtım türü: \"kırık\\n\\\"x\\\"\" (official veya pirated olmalı)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Result<GameManifest> manifest = decodeManifest(c.document);
        if (c.error == nullptr) {
            // The streamed text is evaluated only when the check fails, so error() is not called
            // on a manifest that loaded.
            EXPECT_TRUE(manifest) << manifest.error().text();
        } else {
            ASSERT_FALSE(manifest);
            EXPECT_EQ(manifest.error().text(), c.error);
        }
    }
}

// Type errors name the field by its path with array indexes, as in files[0].originalBackup, and
// the type that was wanted. 4294967296 is 2^32, one more than a uint32 holds; it must be refused
// and not wrap to 0, just as -1 must not become the largest value.
TEST(ManifestTest, MalformedProfilesFailWithTheDecoderMessage) {
    const struct {
        const char* document;
        const char* error;  // the whole text, or its start when it ends in "..."
    } cases[] = {
        {"", "json: ..."},
        {"{\"id\": ", "json: ..."},
        {"[]", "json: cannot unmarshal array into value of type object"},
        {R"({"steamAppId": "2000950"})",
         "json: cannot unmarshal string into field \"steamAppId\" of type uint32"},
        {R"({"steamAppId": 4294967296})",
         "json: cannot unmarshal number 4294967296 into field \"steamAppId\" of type uint32"},
        {R"({"steamAppId": -1})",
         "json: cannot unmarshal number -1 into field \"steamAppId\" of type uint32"},
        {R"({"files": {"target": "a"}})",
         "json: cannot unmarshal object into field \"files\" of type []object"},
        {R"({"files": [{"originalBackup": []}]})",
         "json: cannot unmarshal array into field \"files[0].originalBackup\" of type object"},
        {R"({"supportedExeBuilds": [{"imageSize": 1.5}]})",
         "json: cannot unmarshal number 1.5 into field \"supportedExeBuilds[0].imageSize\" of type "
         "uint32"},
        {R"({"strictExeVersion": "yes"})",
         "json: cannot unmarshal string into field \"strictExeVersion\" of type bool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        Result<GameManifest> manifest = decodeManifest(c.document);
        ASSERT_FALSE(manifest);
        std::string expected = c.error;
        if (expected.ends_with("...")) {
            // Cuts the three dots, so "json: ..." becomes the prefix "json: ". For text that is
            // not JSON at all, the rest of the message is left open.
            expected.resize(expected.size() - 3);
            EXPECT_TRUE(manifest.error().text().starts_with(expected)) << manifest.error().text();
        } else {
            EXPECT_EQ(manifest.error().text(), expected);
        }
    }
}

GameManifest agreeingXbox() {
    GameManifest m;
    m.id = "steam-2000950";
    m.version = "v1.0.10";
    m.translationCatalogSha256 = std::string(64, 'a');
    m.xboxPackageVersion = "1.0.8.0";
    m.xboxAppUserModelId = "Pkg_abc!Ship";
    m.steamBuildId = "22824864";
    m.steamAppId = 2000950;
    m.supportedExeSha256 = {std::string(64, 'b')};
    return m;
}

// Starts from the Xbox manifest so that the shared fields agree, then clears the two Xbox fields
// and swaps the supported digest. The digests may differ between the stores, but the list must not
// be empty.
GameManifest agreeingSteam() {
    GameManifest m = agreeingXbox();
    m.xboxPackageVersion.clear();
    m.xboxAppUserModelId.clear();
    m.supportedExeSha256 = {std::string(64, 'c')};
    return m;
}

TEST(ManifestTest, DualStoreAgreement) {
    EXPECT_TRUE(isDualStoreProfile(agreeingXbox()));
    // Clearing the package version alone is enough to stop a profile from being a dual store one,
    // even with the app id and the Steam build id still set.
    GameManifest onlySteamBuild = agreeingXbox();
    onlySteamBuild.xboxPackageVersion.clear();
    EXPECT_FALSE(isDualStoreProfile(onlySteamBuild));

    ASSERT_TRUE(checkDualStoreAgreement(agreeingXbox(), agreeingSteam()));

    // Each change touches one field of a manifest that otherwise agrees, so the refusal can only
    // come from that field. Version and catalog digest are compared with case. The Xbox fields
    // must stay empty on the Steam side: even the very values of the Xbox profile are refused
    // there.
    const struct {
        const char* name;
        std::function<void(GameManifest&)> change;
    } steamChanges[] = {
        {"id", [](GameManifest& m) { m.id = "steam-2000951"; }},
        {"version in another case", [](GameManifest& m) { m.version = "V1.0.10"; }},
        {"catalog digest in capitals",
         [](GameManifest& m) { m.translationCatalogSha256 = std::string(64, 'A'); }},
        {"xbox package version", [](GameManifest& m) { m.xboxPackageVersion = "1.0.8.0"; }},
        {"xbox app id", [](GameManifest& m) { m.xboxAppUserModelId = "Pkg_abc!Ship"; }},
        {"only the steam build id", [](GameManifest& m) { m.steamBuildId = "22824865"; }},
        {"steam app id", [](GameManifest& m) { m.steamAppId = 0; }},
        {"no supported digests", [](GameManifest& m) { m.supportedExeSha256.clear(); }},
    };
    for (const auto& c : steamChanges) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, because the change edits it in place and would otherwise carry
        // over into the next one.
        GameManifest steam = agreeingSteam();
        c.change(steam);
        Status status = checkDualStoreAgreement(agreeingXbox(), steam);
        ASSERT_FALSE(status);
        // All mismatches share this text, so only the traced case name tells which one failed.
        EXPECT_EQ(status.error().text(), "Steam ve Xbox paket bilgileri eşleşmiyor");
    }
}

}  // namespace
}  // namespace dx
