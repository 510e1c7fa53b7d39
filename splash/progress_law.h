// The splash's activation sequence as functions of time: the phase, the bar's target and shown
// value, and the two small animations. Nothing here touches a window, so the sequence can be
// checked at any instant without one.
#pragma once

#include <cstdint>
#include <string_view>

namespace dx::splash {

enum class SplashPhase : int {
    Verifying = 0,
    ReadingLanguagePack = 1,
    Activating = 2,
    Active = 3,
};

// Milliseconds over which the bar's target runs from 10 to 100 percent.
inline constexpr uint64_t kProgressDurationMs = 3900;
// The progress-mode animation tick and the splash run's auto-close delay.
inline constexpr unsigned kAnimationTickMs = 40;
inline constexpr unsigned kSplashAutoCloseMs = 4500;
// The shown value from the window's creation on, before the first tick.
inline constexpr float kInitialShownProgress = 15.0f;
// animationCounter grows by this much on every tick.
inline constexpr int kAnimationCounterStep = 12;

// Status text of a phase (UTF-16, ends in U+2026 in the three working phases).
std::wstring_view phaseStatusText(SplashPhase phase);
// Label of step 0..3 of the step list.
std::wstring_view stepLabel(int step);

enum class StepState { Done, ActiveStep, Waiting };
StepState stepState(SplashPhase phase, int step);

// Elapsed fraction of the progress duration, clamped to 0..1.
float elapsedFraction(uint64_t elapsedMs);
// Phase at elapsed fraction t.
SplashPhase phaseAt(float t);
// The bar's target in percent at elapsed fraction t: 10 at the start, 100 at t = 1.
float targetProgress(float t);
// One tick's move of the shown value towards the target p: upwards only, at least 0.12 a tick,
// never past p; exactly 100 once p has reached 100 and the shown value 99.
float advanceShownProgress(float shown, float p);
// The percentage printed: shown rounded half away from zero, clamped to 0..100.
int shownPercent(float shown);

// Width of the bar's fill, in design units, for a track of `trackWidth`: trackWidth × shown / 100,
// clamped to 12..trackWidth.
float fillWidth(float shown, float trackWidth);
// The light sweep is drawn only over a fill wider than 16 units.
bool sweepVisible(float fillWidth);
// Left edge of the sweep's 75-unit band for a fill of width u starting at `left`.
float sweepLeft(int animationCounter, float u, float left);
// Phase of the status ring's pulse, 0..1.
float pulseFraction(int animationCounter);

// Accent colour (#AARRGGBB): green in phase Active, red before.
uint32_t accentColour(SplashPhase phase);

}  // namespace dx::splash
