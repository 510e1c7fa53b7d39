#include "loader/speaker/hud_build.h"

namespace dx::loader {

namespace {

// Two rows of ten {start, end, {digest bytes}} initialisers (Steam build, then Xbox build),
// generated from the release data set.
constexpr CodeRange kCodeRanges[2][kCodeRangeCount] = {
#include "speaker_code_ranges.inc"
};

constexpr HudBuild build(BuildRow row, const HudLayout& layout,
                         const CodeRange (&code)[kCodeRangeCount], const char* ready,
                         const char* mismatch) {
    HudBuild out{row, layout, {}, ready, mismatch};
    for (size_t i = 0; i < kCodeRangeCount; ++i)
        out.code[i] = code[i];
    return out;
}

}  // namespace

const HudBuild kSteamHud = build(BuildRow::Steam, kSteamHudLayout, kCodeRanges[0],
                                 "steam_hud_ready", "steam_hud_code_mismatch");
const HudBuild kXboxHud = build(BuildRow::XboxPc, kXboxHudLayout, kCodeRanges[1], "xbox_hud_ready",
                                "xbox_hud_code_mismatch");

}  // namespace dx::loader
