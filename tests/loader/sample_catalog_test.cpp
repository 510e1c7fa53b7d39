// The sample translation the build compiles into the loader: it loads, and it answers the texts
// the loader treats specially.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/utf.h"
#include "loader/catalog.h"
#include "tests/support/tree_file.h"

namespace dx::loader {
namespace {

// Reads and loads the catalog anew for each test. The bytes are a member declared before the
// catalog, so they outlive it and the tests need not know whether it copies them.
class SampleCatalogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(test::treeFile(DX_SAMPLE_CATALOG), std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        bytes_ = read.str();
        // A fatal failure in SetUp keeps the test body from running on a catalog that did not
        // load.
        ASSERT_TRUE(catalog_.load(bytes_.data(), bytes_.size())) << DX_SAMPLE_CATALOG;
    }

    const char* translationOf(const char* key) {
        const CatalogRecord* record = catalog_.findByKey(key);
        // Null stands for an unknown key as well as for a first variant without a translation. A
        // record found here must have at least one primary variant.
        return record == nullptr ? nullptr : record->primaryVariants[0].translation;
    }

    std::string bytes_;
    Catalog catalog_;
};

TEST_F(SampleCatalogTest, MainMenuKeysAreTranslated) {
    for (const char* key :
         {"menu/campaign", "menu_sp/campaign", "lua_menu/launch_cp", "menu/multiplayer",
          "lua_menu/multiplayer_caps", "lua_menu/local_multiplayer_caps", "lua_menu/coop_caps"}) {
        const char* translation = translationOf(key);
        // Ends the test on null, since the next check reads the first character.
        ASSERT_NE(translation, nullptr) << key;
        EXPECT_NE(translation[0], '\0') << key;
    }
    EXPECT_STREQ(translationOf("menu/multiplayer"), "Çok Oyunculu");
}

TEST_F(SampleCatalogTest, EveryTranslationIsUtf8AndExactFormsAreHeaderForms) {
    for (const CatalogRecord& record : catalog_.records()) {
        for (const CatalogVariant& variant : record.primaryVariants) {
            // A variant may lack a translation; that is no error here.
            if (variant.translation != nullptr) {
                EXPECT_TRUE(isValidUtf8(variant.translation)) << record.keyText();
            }
        }
        for (const CatalogVariant& variant : record.exactVariants)
            EXPECT_TRUE(isHeaderByte(static_cast<unsigned char>(variant.source[0])))
                << record.keyText();
    }
}

TEST_F(SampleCatalogTest, SpeakerLabelsAndRuntimeTexts) {
    // The length excludes the terminator. The rank is translated and the name kept: "Sgt." becomes
    // "Çvş." and "Price" stays.
    EXPECT_STREQ(catalog_.translateSpeakerLabel("Sgt. Price", 10), "Çvş. Price");
    EXPECT_STREQ(catalog_.translateSpeakerLabel("Cpt. Griggs", 11), "Yzb. Griggs");
    EXPECT_STREQ(catalog_.translateSpeakerLabel("Guard", 5), "Muhafız");
    // The explicit 14 keeps the zero byte after the 13 characters, so the lookup receives it as
    // part of the text.
    const std::string shown("Press any key\0", 14);
    EXPECT_STREQ(catalog_.findRuntimeText(shown.data(), shown.size()), "Bir tuşa basın");
}

}  // namespace
}  // namespace dx::loader
