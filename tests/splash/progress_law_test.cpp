// The activation sequence as a function of time, played with 40 ms ticks as the window does.
#include "splash/progress_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dx::splash {
namespace {

// Shown value after every tick k (at k × 40 ms) from the window's first frame on.
std::vector<float> playTicks(int ticks) {
    std::vector<float> shown{kInitialShownProgress};
    for (int k = 1; k <= ticks; ++k) {
        const float t = elapsedFraction(static_cast<uint64_t>(k) * kAnimationTickMs);
        shown.push_back(advanceShownProgress(shown.back(), targetProgress(t)));
    }
    return shown;
}

TEST(ProgressLaw, DisplayReadsTheDocumentedPercentagesAtFixedInstants) {
    const std::vector<float> shown = playTicks(150);
    EXPECT_EQ(shownPercent(shown[0]), 15);
    struct Instant {
        int ms;
        int percent;
    };
    for (const Instant instant :
         {Instant{800, 31}, Instant{1600, 57}, Instant{2400, 79}, Instant{3200, 93}}) {
        EXPECT_NEAR(shownPercent(shown[instant.ms / 40]), instant.percent, 1) << instant.ms;
    }
}

TEST(ProgressLaw, NeverMovesBackwardsAndEndsAtExactlyOneHundred) {
    const std::vector<float> shown = playTicks(200);
    for (size_t k = 1; k < shown.size(); ++k)
        ASSERT_GE(shown[k], shown[k - 1]) << "tick " << k;
    // Exactly 100, not 99.x, from about 3.9 s on; and not before the target has reached 100.
    size_t firstHundred = 0;
    while (firstHundred < shown.size() && shown[firstHundred] != 100.0f)
        ++firstHundred;
    ASSERT_LT(firstHundred, shown.size());
    EXPECT_GE(firstHundred * 40, kProgressDurationMs);
    EXPECT_LE(firstHundred * 40, 4100u);
    for (size_t k = firstHundred; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], 100.0f);
}

TEST(ProgressLaw, ShownValueMovesAtLeastTheMinimumStepButNeverPastTheTarget) {
    EXPECT_FLOAT_EQ(advanceShownProgress(50.0f, 50.5f), 50.12f);  // 15% of 0.5 is below 0.12
    EXPECT_FLOAT_EQ(advanceShownProgress(50.0f, 50.1f), 50.1f);   // the minimum stops at p
    EXPECT_FLOAT_EQ(advanceShownProgress(50.0f, 40.0f), 50.0f);   // upwards only
    EXPECT_EQ(advanceShownProgress(99.2f, 100.0f), 100.0f);
    EXPECT_LT(advanceShownProgress(98.0f, 100.0f), 99.9f);
}

TEST(ProgressLaw, PhasesFollowTheClock) {
    struct Boundary {
        uint64_t ms;
        SplashPhase phase;
    };
    for (const Boundary b :
         {Boundary{0, SplashPhase::Verifying}, Boundary{857, SplashPhase::Verifying},
          Boundary{859, SplashPhase::ReadingLanguagePack},
          Boundary{1949, SplashPhase::ReadingLanguagePack}, Boundary{1951, SplashPhase::Activating},
          Boundary{2924, SplashPhase::Activating}, Boundary{2926, SplashPhase::Active},
          Boundary{60000, SplashPhase::Active}}) {
        EXPECT_EQ(phaseAt(elapsedFraction(b.ms)), b.phase) << b.ms << " ms";
    }
    EXPECT_EQ(stepState(SplashPhase::Verifying, 0), StepState::ActiveStep);
    EXPECT_EQ(stepState(SplashPhase::Verifying, 1), StepState::Waiting);
    EXPECT_EQ(stepState(SplashPhase::Activating, 1), StepState::Done);
    EXPECT_EQ(stepState(SplashPhase::Activating, 2), StepState::ActiveStep);
    EXPECT_EQ(stepState(SplashPhase::Active, 3), StepState::Done);
    EXPECT_EQ(phaseStatusText(SplashPhase::Verifying), L"Oyun sürümü doğrulanıyor\u2026");
}

TEST(ProgressLaw, FillKeepsItsMinimumWidthAndTheSweepNeedsMoreThanSixteenUnits) {
    EXPECT_FLOAT_EQ(fillWidth(0.0f, 472.0f), 12.0f);
    EXPECT_FLOAT_EQ(fillWidth(2.0f, 472.0f), 12.0f);  // 9.44 units rounds up to the minimum
    EXPECT_FLOAT_EQ(fillWidth(15.0f, 472.0f), 70.8f);
    EXPECT_FLOAT_EQ(fillWidth(100.0f, 472.0f), 472.0f);
    EXPECT_FALSE(sweepVisible(fillWidth(0.0f, 472.0f)));
    EXPECT_FALSE(sweepVisible(16.0f));
    EXPECT_TRUE(sweepVisible(16.5f));
    // The sweep enters 75 units left of the bar and crosses it once every 1600 counter units.
    EXPECT_FLOAT_EQ(sweepLeft(0, 472.0f, 44.0f), -31.0f);
    EXPECT_FLOAT_EQ(sweepLeft(1600, 472.0f, 44.0f), -31.0f);
    EXPECT_FLOAT_EQ(sweepLeft(800, 472.0f, 44.0f), 280.0f);
}

}  // namespace
}  // namespace dx::splash
