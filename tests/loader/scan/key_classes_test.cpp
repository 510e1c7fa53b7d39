#include "loader/scan/key_classes.h"

#include <gtest/gtest.h>

#include "loader/scan/fixed_entry_keys.h"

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

}  // namespace
}  // namespace dx::loader
