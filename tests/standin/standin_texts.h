// The localized texts of the stand-in game's memory model: where the game keeps each entry and
// what a player sees there once the loader has run its passes. Shared by the stand-in game, which
// lays them out, and the end-to-end tests, which check what it shows. Every text is in the sample
// translation (loader/resources/catalog/mw19_tr.po).
#pragma once

#include <cstdint>

namespace dx::standin {

enum class Placement {
    MenuTable,          // a page of main-menu entries: keys and values in the far area
    SettingsTable,      // a page of settings entries: keys in the far area, values in the near area
                        // (a build whose scan mode is 0 has no near area: they stay English)
    Keyless,            // texts without keys, two records on one page
    IsolatedNarrative,  // alone on its page: a level subtitle
    IsolatedMenu,       // alone on its page: a main-menu entry
    OutsideNarrative,   // key in the near area, value outside both text areas
    Chaos,              // a page the chaos thread decommits and lays out again
};

enum class Shown {
    Turkish,             // in every scan mode
    English,             // never exchanged
    TurkishUnlessMode0,  // scan mode 0 leaves it in English
    TurkishInMode1,      // only scan mode 1 proves it
};

struct StandinText {
    const char* key;  // null: a text without key
    const char* english;
    Placement placement;
    Shown shown;
    bool rewritten;  // the chaos thread writes its English pointer back now and then
};

inline constexpr StandinText kStandinTexts[] = {
    {"menu/campaign", "Campaign", Placement::MenuTable, Shown::Turkish, false},
    {"menu/multiplayer", "Multiplayer", Placement::MenuTable, Shown::Turkish, false},
    {"lua_menu/coop_caps", "CO-OP", Placement::MenuTable, Shown::Turkish, false},
    {"menu/back", "Back", Placement::MenuTable, Shown::Turkish, true},
    {"menu/yes", "Yes", Placement::MenuTable, Shown::Turkish, true},
    {"menu/no", "No", Placement::MenuTable, Shown::Turkish, false},
    // Header forms: a plain source behind the game's header, and a source that is itself a header
    // form (scan mode 0 considers plain sources only).
    {"menu_sp/campaign",
     "\x8a\x02\x09"
     "CAMPAIGN",
     Placement::MenuTable, Shown::Turkish, false},
    {"challenge/tier_reward",
     "\x8a\x02\x0c"
     "Tier Reward",
     Placement::MenuTable, Shown::TurkishUnlessMode0, false},
    // The loader's own key family: never exchanged.
    {"runtime/0x49730f3d5751a433", "Loading...", Placement::MenuTable, Shown::English, false},
    {"lua_menu/graphics", "Graphics", Placement::SettingsTable, Shown::TurkishUnlessMode0, false},
    {"menu/display_mode", "Display Mode", Placement::SettingsTable, Shown::TurkishUnlessMode0,
     false},
    {"lua_menu/mode_fullscreen", "Fullscreen", Placement::SettingsTable, Shown::TurkishUnlessMode0,
     false},
    {"lua_menu/mode_windowed", "Windowed", Placement::SettingsTable, Shown::TurkishUnlessMode0,
     false},
    {nullptr, "Options", Placement::Keyless, Shown::Turkish, false},
    {nullptr, "Settings", Placement::Keyless, Shown::Turkish, false},
    {"subtitle_highway/price_move", "Move, move, move!", Placement::IsolatedNarrative,
     Shown::TurkishUnlessMode0, false},
    {"menu/scoreboard", "Scoreboard", Placement::IsolatedMenu, Shown::TurkishInMode1, false},
    {"subtitle_highway/farah_road", "Stay off the main road.", Placement::OutsideNarrative,
     Shown::English, false},
    {"lua_menu/online_caps", "ONLINE", Placement::Chaos, Shown::Turkish, false},
    {"menu/social_online", "Online", Placement::Chaos, Shown::Turkish, false},
    {"menu/recruit", "Recruit", Placement::Chaos, Shown::Turkish, false},
    {"menu/veteran", "Veteran", Placement::Chaos, Shown::Turkish, false},
};

// What a player of a build with this scan mode sees for the entry once the loader has run.
constexpr bool shownInTurkish(Shown shown, uint32_t scanMode) {
    switch (shown) {
        case Shown::Turkish:
            return true;
        case Shown::English:
            return false;
        case Shown::TurkishUnlessMode0:
            return scanMode != 0;
        case Shown::TurkishInMode1:
            return scanMode == 1;
    }
    return false;
}

}  // namespace dx::standin
