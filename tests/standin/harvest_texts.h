// Texts the stand-in game shows that the sample translation cannot serve, for the loader's harvest
// build: keys it lacks, keys whose English the game changed, header forms, the longest key, and
// entries the harvest must leave out (a key of the loader's own family, a text cut by uncommitted
// memory). Shared by the stand-in game, which lays them out with "harvest-texts", and the
// end-to-end test, which reads the harvest file.
#pragma once

namespace dx::standin {

struct HarvestText {
    const char* key;
    const char* english;  // null: a text that runs into uncommitted memory without a zero byte
    bool harvested;       // listed in harvest.pot
    bool stale;           // listed as "# dx: stale": the key has a record, the English changed
};

inline constexpr HarvestText kHarvestTexts[] = {
    {"lua_menu/harvest_armory", "Armory", true, false},
    {"lua_menu/harvest_header",
     "\x8a\x02\x0b"
     "NEW OFFERS",
     true, false},
    {"script/hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"
     "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh",
     "Hold the line.", true, false},  // 128 bytes
    {"menu/credits", "Credits Roll", true, true},
    {"lua_menu/general_sub_credits_caps",
     "\x8a\x02\x0d"
     "CREDITS ROLL",
     true, true},
    {"menu/yes", "Yes", false, false},  // translated
    {"runtime/0x1a2b3c", "Loading...", false, false},
    {"lua_menu/harvest_cut", nullptr, false, false},
};

}  // namespace dx::standin
