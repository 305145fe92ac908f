// The rule of the automatic capture delay, on plain values.
#include "run/CaptureDelay.h"

#include <gtest/gtest.h>

using namespace CaptureDelay;

namespace {

struct DelayCase {
    const char* what;
    std::int32_t current;
    PairOutcome pair;
    Limits limits;
    std::int32_t next;
};

const DelayCase kDelayCases[] = {
    // Aimed at a shift of two diameters: 4.5 px particles moved 6 px in 1000 ms want 1500 ms.
    {"aims at two diameters", 1000, {10, 6.0, 4.5}, {500, 10000}, 1500},
    {"shorter for a fast flow", 2000, {10, 12.0, 4.5}, {500, 10000}, 1500},
    {"at its aim it stays", 1500, {10, 9.0, 4.5}, {500, 10000}, 1500},
    // The shift was made over the pair's real spacing, a video frame beyond the delay.
    {"from the real spacing", 1000, {10, 6.0, 4.5, 1033.0}, {500, 10000}, 1550},
    // A slow flow whose particles hardly move: at most twice as long per pair.
    {"grows at most twofold", 500, {10, 0.5, 4.5}, {500, 10000}, 1000},
    {"shrinks at most to half", 4000, {10, 100.0, 4.5}, {500, 10000}, 2000},
    {"never above the maximum", 8000, {10, 1.0, 4.5}, {500, 10000}, 10000},
    {"never below the configured delay", 600, {10, 40.0, 4.5}, {500, 10000}, 500},
    {"a maximum below the minimum is the minimum", 500, {10, 1.0, 4.5}, {500, 300}, 500},
    {"a current delay outside the limits is brought in", 20000, {0, 0.0, 0.0}, {500, 10000}, 10000},
    // Nothing to learn from: the delay stays.
    {"no particles", 1200, {0, 0.0, 0.0}, {500, 10000}, 1200},
    {"particles but no match", 1200, {0, 0.0, 4.5}, {500, 10000}, 1200},
    // Matched particles that did not move: too slow to see yet.
    {"zero shift doubles", 1200, {6, 0.0, 4.5}, {500, 10000}, 2400},
    {"zero shift at the maximum", 9000, {6, 0.0, 4.5}, {500, 10000}, 10000},
};

} // namespace

TEST(CaptureDelayTest, NextDelayFollowsTheFlowWithinLimitsAndSteps) {
    for (const DelayCase& c : kDelayCases)
        EXPECT_EQ(Next(c.current, c.pair, c.limits), c.next) << c.what;
}

// From the configured 500 ms a flow too slow to resolve doubles the delay pair by pair until
// the particles move two diameters, and there it stays.
TEST(CaptureDelayTest, SlowFlowSettlesAtTwoDiameters) {
    const double pixelsPerSecond = 0.75; // about 5 um/s
    const double diameter = 4.5;
    std::int32_t delay = 500;
    std::vector<std::int32_t> seen;
    for (int pair = 0; pair < 10; ++pair) {
        const double trueShift = pixelsPerSecond * delay / 1000.0;
        // Below a diameter the crescents make the shift look like radius + shift / 2.
        const double measured = trueShift < diameter ? diameter / 2 + trueShift / 2 : trueShift;
        delay = Next(delay, {8, measured, diameter}, {500, 20000});
        seen.push_back(delay);
    }
    EXPECT_EQ(seen[0], 1000);
    EXPECT_EQ(seen[1], 2000);
    EXPECT_EQ(seen[2], 4000);
    EXPECT_NEAR(seen.back(), 12000, 1);
    EXPECT_EQ(seen[8], seen[9]);
}

TEST(CaptureDelayTest, BelowResolutionIsAShiftUnderTheDiameter) {
    EXPECT_TRUE(BelowResolution({5, 3.0, 4.5}));
    EXPECT_FALSE(BelowResolution({5, 4.5, 4.5}));
    EXPECT_FALSE(BelowResolution({5, 9.0, 4.5}));
    EXPECT_FALSE(BelowResolution({0, 0.0, 4.5})) << "no match measures nothing";
    EXPECT_FALSE(BelowResolution({5, 0.0, 0.0})) << "no particles";
}

TEST(CaptureDelayTest, MeanDiameterTakesTheLongSideOfEachParticle) {
    // A crescent 2 px along the flow and 6 px across it is a particle of 6 px.
    const ParticleList alpha{{10, 10, 12, 16}, {40, 40, 44, 44}};
    const ParticleList beta{{20, 20, 25, 22}};
    EXPECT_DOUBLE_EQ(MeanDiameter(alpha, beta), (6.0 + 4.0 + 5.0) / 3.0);
    EXPECT_DOUBLE_EQ(MeanDiameter({}, {}), 0.0);
    EXPECT_DOUBLE_EQ(MeanDiameter({}, beta), 5.0);
}
