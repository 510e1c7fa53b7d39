// Rules that hold for one game profile only (Windows). The install and the removal ask this table
// at fixed points instead of testing profile identifiers in their general path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/install_state.h"
#include "installer/platform/errors.h"
#include "installer/profile/manifest.h"

namespace dx {

struct GameSpecificRules {
    std::string_view profileId;
    // True when an entry of an earlier install that the profile no longer lists stays in place and
    // in the record. Null: every such entry is taken back.
    bool (*keepsStaleEntry)(const GameManifest& profile, std::string_view gameDir,
                            std::string_view backupDir, std::string_view entry,
                            const InstallState& record) = nullptr;
    // Runs after the install's write pass with the written contents, in profile order.
    Status (*afterInstall)(const GameManifest& profile,
                           const std::vector<std::string>& contents) = nullptr;
    // Runs after the removal has undone every entry and deleted the record.
    Status (*afterRemoval)(const GameManifest& profile) = nullptr;
};

// The rules of the profile `profileId`; an entry without rules when it has none.
const GameSpecificRules& gameSpecificRules(std::string_view profileId);

}  // namespace dx
