/*
 * Turns elapsed time into what the splash shows. The elapsed fraction gives the phase and the
 * target; the shown value chases that target tick by tick and in turn gives the percentage and the
 * fill width. No function keeps state, so the caller must hold the shown value and the animation
 * counter between ticks.
 */
#include "splash/progress_law.h"

#include <algorithm>
#include <cmath>

namespace dx::splash {

std::wstring_view phaseStatusText(SplashPhase phase) {
    switch (phase) {
        case SplashPhase::Verifying:
            return L"Oyun sürümü doğrulanıyor\u2026";
        case SplashPhase::ReadingLanguagePack:
            return L"Türkçe dil paketi okunuyor\u2026";
        case SplashPhase::Activating:
            return L"Türkçe yama etkinleştiriliyor\u2026";
        case SplashPhase::Active:
            return L"Türkçe yama etkin. İyi oyunlar!";
    }
    return {};
}

std::wstring_view stepLabel(int step) {
    static constexpr std::wstring_view labels[] = {L"Kaynaklar", L"Doğrulama", L"Dil Paketi",
                                                   L"Hazır"};
    return step >= 0 && step < 4 ? labels[step] : std::wstring_view();
}

StepState stepState(SplashPhase phase, int step) {
    // Phase n has steps 0..n-1 done and step n active; Active has all four done.
    if (phase == SplashPhase::Active)
        return StepState::Done;
    // Relies on phases and steps sharing the numbers from 0: in Activating (2), steps 0 and 1 are
    // done, 2 is active and 3 waits.
    const int active = static_cast<int>(phase);
    if (step < active)
        return StepState::Done;
    return step == active ? StepState::ActiveStep : StepState::Waiting;
}

float elapsedFraction(uint64_t elapsedMs) {
    const float t = static_cast<float>(elapsedMs) / static_cast<float>(kProgressDurationMs);
    return std::clamp(t, 0.0f, 1.0f);
}

// Over 3900 ms the limits fall at 858, 1950 and 2925 ms, so Active begins while the target is
// still about 93 percent.
SplashPhase phaseAt(float t) {
    if (t < 0.22f)
        return SplashPhase::Verifying;
    if (t < 0.5f)
        return SplashPhase::ReadingLanguagePack;
    if (t < 0.75f)
        return SplashPhase::Activating;
    return SplashPhase::Active;
}

float targetProgress(float t) {
    // A quarter sine wave rises fast and flattens at the end: t = 0.5 already gives about 73.6.
    return std::sin(t * 1.5707963f) * 90.0f + 10.0f;
}

float advanceShownProgress(float shown, float p) {
    // From 15 towards 73 the step is 0.15 × 58 = 8.7. Below a gap of 0.8 the 0.12 minimum takes
    // over, so the value arrives instead of creeping.
    if (p > shown)
        shown = std::min(shown + std::max((p - shown) * 0.15f, 0.12f), p);
    if (p >= 100.0f && shown >= 99.0f)
        shown = 100.0f;
    return shown;
}

int shownPercent(float shown) {
    const long rounded = std::lround(shown);  // halves away from zero
    return static_cast<int>(std::clamp(rounded, 0L, 100L));
}

float fillWidth(float shown, float trackWidth) {
    // std::clamp requires trackWidth to be at least 12. On a 472-unit track the minimum applies
    // below about 2.5 percent.
    return std::clamp(trackWidth * shown / 100.0f, 12.0f, trackWidth);
}

bool sweepVisible(float u) {
    return u > 16.0f;
}

float sweepLeft(int animationCounter, float u, float left) {
    // The band runs from left - 75 to left + u + 75, outside the fill at both ends, so the
    // counter's wrap at 1600 causes no visible jump.
    return static_cast<float>(animationCounter % 1600) / 1600.0f * (u + 150.0f) + (left - 75.0f);
}

float pulseFraction(int animationCounter) {
    return (std::sin(static_cast<float>(animationCounter) * 0.04f) + 1.0f) * 0.5f;
}

uint32_t accentColour(SplashPhase phase) {
    return phase == SplashPhase::Active ? 0xFF75D59Au : 0xFFFF1838u;
}

}  // namespace dx::splash
