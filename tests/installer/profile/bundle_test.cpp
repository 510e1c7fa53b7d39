/*
 * Loads a profile from an in-memory bundle with readBundledManifest, then reads payload files
 * through the source attached to the result. Profile names are resolved under games/mw19/ and
 * payload names under games/mw19/payload/. The failing cases cover absent profiles, a null bundle
 * and contents that the decoder refuses.
 */
#include "installer/profile/bundle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dx {
namespace {

std::string text(std::span<const uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::shared_ptr<const Bundle> bundleWith(std::string profile) {
    // Only the profile text varies between cases. The page lies outside the payload folder so that
    // a test can try to reach it from there.
    return std::make_shared<MemoryBundle>(std::map<std::string, std::string, std::less<>>{
        {"games/mw19/game.json", std::move(profile)},
        {"games/mw19/payload/bink2w64.dll", "loader bytes"},
        {"frontend/index.html", "<html>"}});
}

TEST(BundleTest, ProfileWithItsPayloadSource) {
    Result<GameManifest> manifest =
        readBundledManifest(bundleWith(R"({"id": "steam-2000950"})"), "game.json");
    ASSERT_TRUE(manifest) << manifest.error().text();
    EXPECT_EQ(manifest->id, "steam-2000950");
    ASSERT_NE(manifest->payloads, nullptr);
    Result<std::span<const uint8_t>> payload = manifest->payloads->read("bink2w64.dll");
    ASSERT_TRUE(payload) << payload.error().text();
    EXPECT_EQ(text(*payload), "loader bytes");

    // The error gives the full path inside the bundle, not just the name asked for, and
    // isNotExist() tells an absent file from other failures.
    Result<std::span<const uint8_t>> missing = manifest->payloads->read("Dorvex-MW19-Splash.exe");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "gömülü dosya bulunamadı: games/mw19/payload/Dorvex-MW19-Splash.exe");
    EXPECT_TRUE(isNotExist(missing.error()));
    // The page is not a payload.
    EXPECT_FALSE(manifest->payloads->read("../../frontend/index.html"));
}

TEST(BundleTest, ProfilesThatDoNotLoad) {
    // A null bundle has an error of its own, while an empty bundle reports the path it lacks.
    const struct {
        std::shared_ptr<const Bundle> bundle;
        const char* name;
        const char* error;
    } cases[] = {
        {bundleWith("{}"), "steam.json", "gömülü dosya bulunamadı: games/mw19/steam.json"},
        {std::make_shared<MemoryBundle>(), "game.json",
         "gömülü dosya bulunamadı: games/mw19/game.json"},
        {nullptr, "game.json", "manifest bulunamadı"},
        {bundleWith(R"({"distribution": "Official"})"), "game.json",
         "geçersiz dağıtım türü: \"Official\" (official veya pirated olmalı)"},
        {bundleWith(R"({"files": "x"})"), "game.json",
         "json: cannot unmarshal string into field \"files\" of type []object"},
    };
    for (const auto& c : cases) {
        Result<GameManifest> manifest = readBundledManifest(c.bundle, c.name);
        ASSERT_FALSE(manifest) << c.error;
        EXPECT_EQ(manifest.error().text(), c.error);
    }
}

}  // namespace
}  // namespace dx
