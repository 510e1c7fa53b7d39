// What the speaker-label hook tests share: the process catalog with a few speaker names, and the
// supported-build row of a stand-in hook module.
#pragma once

#include <string>

#include "loader/build_table.h"
#include "loader/catalog.h"
#include "loader/speaker/hud_build.h"
#include "tests/loader/catalog_bytes.h"
#include "tests/standin/hud_module.h"

namespace dx::test {

// 62 letters: the longest name whose label (0x1F and the name) still has its zero byte.
inline const std::string kLongestName(62, 'N');
// Translations of 62 and 63 bytes: the first fits a label, the second does not.
inline const std::string kLongestTranslation = "Uzun " + std::string(57, 'u');
inline const std::string kTooLongTranslation = "Uzun " + std::string(58, 'u');

// Loads the process catalog once: Nikolai → Nikolay, Sgt. → Çvş. before the untranslated Griggs,
// and names with the longest label, the longest and a too long translation.
inline void loadHudCatalog() {
    static const std::string bytes = catalogBytes(sortedByKeyHash({
        {.key = "sp_actor_name/nikolai", .variants = {{"Nikolai", "Nikolay"}}},
        {.key = "sp_actor_name/sgt", .variants = {{"Sgt.", "Çvş."}}},
        {.key = "sp_actor_name/griggs", .variants = {{"Griggs", ""}}},
        {.key = "sp_actor_name/longest", .variants = {{kLongestName, "Uzun"}}},
        {.key = "sp_actor_name/fits", .variants = {{"Fits", kLongestTranslation}}},
        {.key = "sp_actor_name/overflows", .variants = {{"Overflows", kTooLongTranslation}}},
    }));
    static const bool loaded = loader::loadCatalog(bytes.data(), bytes.size());
    (void)loaded;
}

// A row of the supported-build table whose image is the stand-in module.
inline loader::BuildProfile hudRow(const loader::HudBuild& build) {
    return {0,
            static_cast<uint32_t>(standin::HudModule::kImageSize),
            0,
            0,
            0,
            static_cast<uint8_t>(build.row == loader::BuildRow::Steam),
            build.row == loader::BuildRow::Steam ? loader::ScanMode::Probable
                                                 : loader::ScanMode::Fixed};
}

}  // namespace dx::test
