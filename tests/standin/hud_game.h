// The stand-in game's speaker-label display (builds 0 and 2): the hook's module layout at the
// game's own base, a game thread that shows a speaker label every few milliseconds and runs the
// listed callbacks through the game's call sites, and a second game thread that runs them too once
// the label is being set.
#pragma once

namespace dx::standin {

// Lays the display out and starts its two threads; false when this build has no display.
bool startHudGame();

// Prints what the text-setting function received: "hud calls N owner game|foreign|mixed|none
// labels turkish|other foreign_runs M".
void printHudResult();

}  // namespace dx::standin
