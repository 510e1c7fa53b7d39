#include "loader/scan/key_classes.h"

#include <gtest/gtest.h>

#include "loader/scan/fixed_entry_keys.h"
#include "loader/scan/key_family.h"

namespace dx::loader {
namespace {

// The rules around the listed names: prefixes, the "subtitle_" family form, the video subtitles
// decided by their own rule alone, and the "_desc" forms of the loadout families.
TEST(KeyClassesTest, RulesAroundTheListedNames) {
    struct Case {
        const char* key;
        bool narrative, settings, menu, loadout;
    };
    const Case cases[] = {
        {"subtitle_highway/price_move", true, false, false, false},
        {"highway", true, false, false, false},  // a family name alone
        {"subtitle_levels", true, false, false, false},
        {"highway_extra/line", false, false, false, false},
        {"vidsubtitles/dx_vom_cine_intro_1", true, false, false, false},
        {"vidsubtitles/london", true, false, false, false},
        {"vidsubtitles/london_2", false, false, false, false},
        {"vidsubtitles/levels", false, false, false, false},  // not by the family rule
        {"sp_actor_name/guard", true, false, false, false},
        {"sp_actor_name/guard2", false, false, false, false},
        {"lua_menu/eula_page_2", false, true, false, false},
        {"lua_menu/boot_privacy_policy_body", false, true, false, false},
        {"lua_menu/eul", false, false, false, false},
        {"menu/campaign", false, false, true, false},
        {"lua_menu/coop_caps", false, false, true, false},
        {"menu/weapon_blur", false, false, true, false},
        {"menu/campaign_caps", false, false, false, false},
        {"vehicles/jeep_desc", false, false, false, true},
        {"vehicles/jeep_desc_desc", false, false, false, false},
        {"killstreaks/uav", false, false, false, true},
        {"killstreaks/uav_desc", false, false, false, true},
        {"killstreaks/uav_desc_desc", false, false, false, false},
        {"super_mp/field_mic_desc", false, false, false, true},
        {"perks/ability_empdrone_desc", false, false, false, false},
        {"lua_menu_mp/kills_7", false, false, false, true},
        {"lua_menu_mp/kills_6", false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isNarrativeKey(c.key), c.narrative) << c.key;
        EXPECT_EQ(isSettingsKey(c.key), c.settings) << c.key;
        EXPECT_EQ(isMenuKey(c.key), c.menu) << c.key;
        EXPECT_EQ(isLoadoutKey(c.key), c.loadout) << c.key;
    }
    for (const std::string_view key : kFixedEntryKeys)
        EXPECT_TRUE(isMenuKey(key)) << key;
}

// A key's family for translators: "runtime/" and the speaker keys first (also those the page
// translation treats as narrative), then the classes in report order.
TEST(KeyClassesTest, FamiliesForTranslators) {
    const std::pair<const char*, const char*> cases[] = {
        {"runtime/0x49730f3d5751a433", "runtime"},
        {"runtime/subtitle_highway", "runtime"},
        {"sp_actor_name/guard", "speaker"},
        {"marines/dialogue_name_griggs", "speaker"},
        {"marines/griggs_line", "narrative"},
        {"subtitle_highway/price_move", "narrative"},
        {"menu/controls", "settings"},
        {"menu/campaign", "menu"},
        {"killstreaks/uav_desc", "loadout"},
        {"challenge/tier_reward", "other"},
        {"draw/hud_ammo", "other"},
    };
    for (const auto& [key, family] : cases) {
        EXPECT_EQ(keyFamilyName(keyFamily(key)), family) << key;
        EXPECT_EQ(keyFamilyNamed(family), keyFamily(key)) << family;
    }
    EXPECT_EQ(keyFamilies().size(), 7u);
    EXPECT_EQ(keyFamilyNamed("Menu"), std::nullopt);
}

}  // namespace
}  // namespace dx::loader
