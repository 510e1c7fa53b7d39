#include "installer/engine/game_specific_rules.h"

#include "installer/engine/patch_install.h"
#include "installer/engine/patch_removal.h"

namespace dx {
namespace {

bool keepCampaignSettings(const GameManifest& profile, std::string_view gameDir,
                          std::string_view backupDir, std::string_view entry,
                          const InstallState& record) {
    return keepMW2CampaignSettings(profile, gameDir, backupDir, entry, record);
}

// Profile "steam-3595230" keeps the campaign settings file an earlier patch placed; profile
// "gta6-win64" keeps a copy of its loader in the mod launcher's folder.
const GameSpecificRules kRules[] = {
    {.profileId = "steam-3595230", .keepsStaleEntry = keepCampaignSettings},
    {.profileId = "gta6-win64",
     .afterInstall = syncGTA6VuzazadMod,
     .afterRemoval = removeGTA6VuzazadMod},
};

const GameSpecificRules kNoRules{};

}  // namespace

const GameSpecificRules& gameSpecificRules(std::string_view profileId) {
    for (const GameSpecificRules& rules : kRules)
        if (rules.profileId == profileId)
            return rules;
    return kNoRules;
}

}  // namespace dx
