/*
 * Decides from fixed lists of names, prefixes and families whether a localization key counts as
 * narrative, settings, menu or loadout text. The four tests do not consult one another, so nothing
 * here keeps a key from belonging to several classes. Comparison is by exact bytes without folding
 * case, so a key has to be spelled as in the lists. The only state is the sorted menu list, built
 * on first use and unchanged afterwards.
 */
#include "loader/scan/key_classes.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "loader/scan/fixed_entry_keys.h"

namespace dx::loader {

namespace {

using Keys = std::span<const std::string_view>;

// Narrative keys named one by one.
constexpr std::string_view kNarrativeKeys[] = {
    "lua_menu/a10_alt_label",          "platform/a10_cannon_fire", "platform/a10_rocket_fire",
    "sp_actor_name/ambassador_harris", "sp_actor_name/guard",      "sp_actor_name/slf_rebel",
};

// After "vidsubtitles/": narrative when the rest starts with one of these...
constexpr std::string_view kVideoSubtitlePrefixes[] = {
    "dx_vom_cine_",
    "dx_vom_mbi_",
    "dx_vom_bridge_intro_",
    "dx_vom_gameplay_bombers_",
    "dx_vom_safehouse_interior_intro_",
};
// ...or is one of these.
constexpr std::string_view kVideoSubtitleNames[] = {
    "10yearsago", "20yearsago", "24hoursearlier", "cp_continued",
    "georgia",    "london",     "presentday",     "stpetersburg",
};

// Families of narrative keys: the part before the first "/", after an optional "subtitle_".
constexpr std::string_view kNarrativeFamilies[] = {
    "captive",
    "embassy",
    "estate",
    "highway",
    "hometown",
    "lab",
    "marines",
    "piccadilly",
    "proxywar",
    "safehouse",
    "safehouse_finale",
    "safehouse_finale_loc",
    "stpetersburg",
    "townhouse",
    "townhoused",
    "tunnels",
    "zd30",
    "zd30tunnels",
    "battlechatter_aqs",
    "cinematics",
    "context_melee",
    "deadquote",
    "levels",
    "script",
    "script_platform",
};

// Matched as whole keys: "lua_menu/subtitles" is a settings key, "lua_menu/subtitles_desc" is not.
constexpr std::string_view kSettingsKeys[] = {
    "lua_menu/quick_setup",
    "menu/controls",
    "lua_menu/controller_sub_controls",
    "lua_menu/input_method",
    "lua_menu/gamepad",
    "platform/gamepad",
    "platform_ui/gamepad",
    "lua_menu/keyboard_and_mouse",
    "menu/invert_mouse",
    "menu/invert_mouse_desc",
    "lua_menu/accessibility",
    "lua_menu/general_sub_accessibility",
    "lua_menu/subtitles",
    "menu/colorblind_type",
    "menu/colorblind_type_desc",
    "lua_menu/graphics",
    "menu/graphics",
    "menu/display_mode",
    "menu/display_mode_desc",
    "platform_ui/monitor",
    "lua_menu/mode_fullscreen",
    "lua_menu/mode_fullscreen_borderless",
    "lua_menu/mode_fullscreen_extended_window",
    "lua_menu/mode_windowed",
    "lua_menu/mode_windowed_no_border",
    "lua_menu/disabled",
    "lua_menu/enabled",
    // The licence and privacy screens.
    "lua_menu/read_eula_message",
    "lua_menu/accept",
    "lua_menu/decline",
    "menu/accept",
    "menu/page_n_slash_n",
};
// Matched against the start of the key, so "lua_menu/eula_page" would count without being listed.
// "lua_menu/read_eula_message" begins with none of these, which is why it needs its own row above.
constexpr std::string_view kSettingsPrefixes[] = {
    "platform/eula_",
    "codaccount/eula_",
    "lua_menu/eula_",
    "lua_menu/boot_eula_",
    "lua_menu/boot_privacy_policy_",
    "lua_menu/boot_terms_of_use_",
};

// Main-menu keys beyond the fixed-entry keys.
constexpr std::string_view kMoreMenuKeys[] = {
    "game/toggle",
    "lua_menu/account_sub_online",
    "lua_menu/account_sub_online_caps",
    "lua_menu/achievement",
    "lua_menu/audio_sub_voice_chat",
    "lua_menu/audio_sub_voice_chat_caps",
    "lua_menu/back",
    "lua_menu/controller_sub_movement",
    "lua_menu/controller_sub_movement_caps",
    "lua_menu/game",
    "lua_menu/game_rules",
    "lua_menu/general_sub_credits",
    "lua_menu/general_sub_credits_caps",
    "lua_menu/general_sub_text_chat",
    "lua_menu/general_sub_text_chat_caps",
    "lua_menu/high",
    "lua_menu/kbm_sub_mouse",
    "lua_menu/kbm_sub_mouse_caps",
    "lua_menu/mouse",
    "lua_menu/movement",
    "lua_menu/online_caps",
    "lua_menu/packet_loss",
    "lua_menu/ping",
    "lua_menu/ping_place_marker",
    "lua_menu/telemetry_packet_loss",
    "lua_menu/textchatenabled",
    "lua_menu/use_voice_communications",
    "lua_menu/windowskey_game",
    "lua_menu/zoom_in",
    "lua_menu/zoom_out",
    "lua_menu_cp/show_map",
    "lua_menu_wz345/manual_gas_mask",
    "menu/air_veh_aim",
    "menu/back",
    "menu/credits",
    "menu/decrease_zoom",
    "menu/depth_of_field",
    "menu/direct_raytacing_desc_no_ultra",
    "menu/direct_raytracing_desc",
    "menu/direct_raytracing_desc_no_ultra",
    "menu/direct_raytracing_unavailable_desc",
    "menu/dof",
    "menu/equipment",
    "menu/equipment_behavior",
    "menu/extra",
    "menu/fl_veh_move_backward",
    "menu/fl_veh_move_forward",
    "menu/forward",
    "menu/gr_veh_move_backward",
    "menu/gr_veh_move_forward",
    "menu/hardened",
    "menu/hardened_caps",
    "menu/high",
    "menu/increase_zoom",
    "menu/keybind_aim_down_sight",
    "menu/mission_ability_desc",
    "menu/motion_blur",
    "menu/move_back",
    "menu/move_forward",
    "menu/mute_all_strategy",
    "menu/ping",
    "menu/ping_place_marker",
    "menu/quality_extra",
    "menu/quality_extra_caps",
    "menu/quality_high",
    "menu/quality_high_caps",
    "menu/realism",
    "menu/recruit",
    "menu/recruit_caps",
    "menu/regular",
    "menu/regular_caps",
    "menu/scoreboard",
    "menu/show_map_options",
    "menu/social_online",
    "menu/throw_special_grenade",
    "menu/use_equipment",
    "menu/use_lethal",
    "menu/use_tactical",
    "menu/veteran",
    "menu/veteran_caps",
    "menu/voice_chat",
    "menu/voicechat",
    "menu/weapon_blur",
    "platform/high_quality",
    "platform_ui/depth_of_field",
    "platform_ui/motion_blur",
    "platform_ui/weapon_motion_blur",
};

// "vehicles/" followed by one of these.
constexpr std::string_view kVehicleNames[] = {
    "apc",
    "apc_desc",
    "apc_rus",
    "atv",
    "atv_desc",
    "battle_tracks",
    "cargo_truck",
    "cargo_truck_desc",
    "customize_name",
    "equipped_battle_track",
    "equipped_horn",
    "equipped_horn1",
    "equipped_skin",
    "equipped_skin1",
    "horns",
    "jeep",
    "jeep_desc",
    "light_tank",
    "light_tank_desc",
    "light_tank_east",
    "light_tank_west",
    "little_bird",
    "little_bird_desc",
    "locked_text",
    "skins_locked",
    "tac_rover",
    "tac_rover_desc",
    "veh_horn_locked",
    "vehicle_customization",
    "vehicle_customization_desc",
    "vehicle_customization_disable",
    "vehicle_select",
};
// "killstreaks/" followed by one of these, with or without "_desc".
constexpr std::string_view kKillstreakNames[] = {
    "ac130",
    "airdrop",
    "airdrop_multiple",
    "bradley",
    "chopper_gunner",
    "chopper_support",
    "cruise_predator",
    "death_switch",
    "directional_uav",
    "fuel_airstrike",
    "hover_jet",
    "juggernaut",
    "manual_turret",
    "pac_sentry",
    "precision_airstrike",
    "radar_drone_overwatch",
    "radar_drone_recon",
    "scrambler_drone",
    "sentry",
    "toma_strike",
    "uav",
    "white_phosphorus",
};
// "super_mp/" followed by one of these, with or without "_desc".
constexpr std::string_view kFieldUpgradeNames[] = {
    "deadsilence", "empdrone",       "field_mic",   "recon_drone",
    "tac_insert",  "tactical_cover", "weapon_drop",
};
// Whole keys again: the "_desc" rule of the families does not reach this list, so a description
// counts only if it has its own row, as "equipment/trophy_desc" does and
// "perks/ability_empdrone_desc" does not.
constexpr std::string_view kMoreLoadoutKeys[] = {
    "equipment/ammo_drop",    "equipment/ammo_drop_desc", "equipment/trophy",
    "equipment/trophy_desc",  "lua_menu/n_kills",         "lua_menu_mp/kills_2",
    "lua_menu_mp/kills_3",    "lua_menu_mp/kills_4",      "lua_menu_mp/kills_5",
    "lua_menu_mp/kills_7",    "lua_menu_mp/rules_kills",  "lua_menu_mp/rules_kills_1",
    "perks/ability_empdrone", "perks/ability_supportbox", "perks/ability_supportbox_desc",
};

// A linear search for the whole string, so the lists passed here may stand in any order.
bool listed(Keys keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// An empty prefix would match every text, so a list given here must not contain one.
bool startsWithAny(Keys prefixes, std::string_view text) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// `key` is `family` + "/" + a listed name, with or without `suffix` after the name.
bool inFamily(std::string_view key, std::string_view family, Keys names,
              std::string_view suffix = {}) {
    // The order of the tests matters: key[family.size()] is read only once the key is known to be
    // longer than the family. "vehicles" alone stops at the size test, "vehicles_x/apc" at the
    // slash test.
    if (!key.starts_with(family) || key.size() <= family.size() || key[family.size()] != '/')
        return false;
    std::string_view name = key.substr(family.size() + 1);
    // The name is tried whole before anything is cut off, so a listed name that itself ends in the
    // suffix still matches.
    if (listed(names, name))
        return true;
    if (suffix.empty() || !name.ends_with(suffix))
        return false;
    // The suffix is cut once only: "uav_desc" becomes "uav" and matches, "uav_desc_desc" becomes
    // "uav_desc" and does not.
    name.remove_suffix(suffix.size());
    return listed(names, name);
}

// The main-menu keys sorted once, for a binary search per candidate entry.
const std::vector<std::string_view>& sortedMenuKeys() {
    // The language guarantees that a local static is initialised once even when several threads
    // arrive together; later calls cost only the check that this has happened.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all(std::begin(kFixedEntryKeys), std::end(kFixedEntryKeys));
        all.insert(all.end(), std::begin(kMoreMenuKeys), std::end(kMoreMenuKeys));
        // isMenuKey's binary search depends on this order. A key that stands in both lists merely
        // appears twice, which the search tolerates, so duplicates need no removal.
        std::sort(all.begin(), all.end());
        return all;
    }();
    return keys;
}

}  // namespace

// Tries the single keys first, then the video subtitles, then the families. The single keys need
// their own list because their families hold other text as well: "platform/a10_cannon_fire" is
// narrative, while "platform/gamepad" is a settings key.
bool isNarrativeKey(std::string_view key) {
    if (listed(kNarrativeKeys, key))
        return true;
    constexpr std::string_view kVideoSubtitles = "vidsubtitles/";
    // This branch decides alone and never falls through to the families:
    // "vidsubtitles/dx_vom_mbi_01" passes by its prefix, "vidsubtitles/london" by its name, and
    // "vidsubtitles/paris" is refused.
    if (key.starts_with(kVideoSubtitles)) {
        const std::string_view rest = key.substr(kVideoSubtitles.size());
        return startsWithAny(kVideoSubtitlePrefixes, rest) || listed(kVideoSubtitleNames, rest);
    }
    constexpr std::string_view kSubtitle = "subtitle_";
    // Only the local view is shortened, not the caller's text: "subtitle_embassy/door" is judged
    // as "embassy/door", so one row in the list serves both forms.
    if (key.starts_with(kSubtitle))
        key.remove_prefix(kSubtitle.size());
    // The family has to match as a whole: "embassy/door" passes, "embassy2/door" does not. Without
    // a slash, find returns npos and substr takes the entire key, so a bare "embassy" counts as
    // narrative too.
    return listed(kNarrativeFamilies, key.substr(0, key.find('/')));
}

// Passes the record's own key text on, so both overloads give the same answer for the same key.
bool isNarrativeKey(const CatalogRecord& record) {
    return isNarrativeKey(record.keyText());
}

// The exact list and the prefixes complement each other; a key needs to satisfy only one of them.
bool isSettingsKey(std::string_view key) {
    return listed(kSettingsKeys, key) || startsWithAny(kSettingsPrefixes, key);
}

// The two calls give a valid iterator pair only because sortedMenuKeys returns a reference to one
// vector; returned by value, begin and end would belong to different copies.
bool isMenuKey(std::string_view key) {
    return std::binary_search(sortedMenuKeys().begin(), sortedMenuKeys().end(), key);
}

// The vehicle family is given no suffix, so its descriptions count only where listed:
// "vehicles/apc_desc" passes and "vehicles/apc_rus_desc" does not, whereas
// "killstreaks/bradley_desc" passes through the suffix rule with only "bradley" listed.
bool isLoadoutKey(std::string_view key) {
    return inFamily(key, "vehicles", kVehicleNames) ||
           inFamily(key, "killstreaks", kKillstreakNames, "_desc") ||
           inFamily(key, "super_mp", kFieldUpgradeNames, "_desc") || listed(kMoreLoadoutKeys, key);
}

}  // namespace dx::loader
