// The page's copy of the profile that the built installer carries ("frontend/game.json"): compact
// JSON holding exactly the display keys of the carried profile, each with the profile's value.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "common/utf.h"
#include "installer/profile/resource_bundle.h"
#include "tests/support/tree_file.h"

namespace dx {
namespace {

// The keys the page reads; "id" is a display key too but the copy leaves it out.
const std::set<std::string> kDisplayKeys = {"title",
                                            "titleLine1",
                                            "titleLine2",
                                            "titleNumber",
                                            "badgeText",
                                            "headlinePrefix",
                                            "headlineHighlight",
                                            "description",
                                            "version",
                                            "gameVersion",
                                            "compatibleNote",
                                            "steamBuildId",
                                            "supportedPlatforms",
                                            "lastUpdated",
                                            "slogan",
                                            "website",
                                            "detailsUrl",
                                            "updateSlug",
                                            "banner",
                                            "thumbnail",
                                            "logo",
                                            "features",
                                            "theme",
                                            "distribution"};

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string carried(const Bundle& bundle, std::string_view path) {
    auto bytes = bundle.find(path);
    EXPECT_TRUE(bytes) << path;
    return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

TEST(PageProfileTest, CopyHoldsTheProfilesDisplayValues) {
    const std::wstring exe = test::treeFile(DX_INSTALLER_EXE).wstring();
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << GetLastError();
    ResourceBundle bundle(module);
    const std::string copyText = carried(bundle, "frontend/game.json");
    const auto profile = nlohmann::json::parse(carried(bundle, "games/mw19/game.json"));
    const auto copy = nlohmann::ordered_json::parse(copyText);

    // Compact: the text is its own serialisation without white space.
    EXPECT_EQ(copy.dump(), copyText);

    // Profile keys are matched without regard to letter case, the first spelling winning.
    std::map<std::string, nlohmann::json> byKey;
    for (const auto& [key, value] : profile.items())
        byKey.emplace(lower(key), value);

    std::set<std::string> expected;
    for (const std::string& key : kDisplayKeys)
        if (byKey.contains(lower(key)))
            expected.insert(key);
    std::set<std::string> copied;
    for (const auto& [key, value] : copy.items()) {
        copied.insert(key);
        ASSERT_TRUE(byKey.contains(lower(key))) << key;
        EXPECT_EQ(nlohmann::json::parse(value.dump()), byKey.at(lower(key))) << key;
    }
    EXPECT_EQ(copied, expected);
    // The shipped profile's display values the page relies on are all there.
    for (const char* key : {"title", "features", "theme", "website", "detailsUrl", "updateSlug"})
        EXPECT_TRUE(copied.contains(key)) << key;
    EXPECT_FALSE(copied.contains("id"));
    FreeLibrary(module);
}

}  // namespace
}  // namespace dx
