#pragma once

#include "tracking/Particle.h"

#include <cstdint>

// The automatic capture delay. The difference method resolves a flow only when the particles
// move at least about their own diameter between the two frames of a pair: below that the
// old and new places overlap and the measured shift stays near the particle size however slow
// the flow is. So after each calculated pair the delay of the next pair is chosen to make the
// expected shift about twice the mean particle diameter, within the user's limits, and it
// changes by at most a factor of 2 per pair so that one odd pair cannot swing it.
// The correlation method resolves far smaller shifts: with it the delay aims at a shift of a
// few pixels, where its error is a small fraction of the shift and few particles leave the
// picture, so slow flows are reached with shorter delays.
// Plain values in, plain values out: no clock, no settings.
namespace CaptureDelay {

// What one calculated pair tells about the delay.
struct PairOutcome {
    std::int32_t matches = 0;    // matched particle pairs
    double shiftPixels = 0.0;    // length of the mean displacement
    double diameterPixels = 0.0; // mean diameter of the detected particles; 0 without any
    // How far apart the two frames really were (at least the delay, up to a video frame
    // more), ms; 0 takes the delay in use.
    double elapsedMs = 0.0;
    // Measured by correlation: `matches` are then the agreeing sub-windows, and the peak
    // ratio tells whether the shift is real; the diameter does not enter.
    bool correlation = false;
    double peakRatio = 0.0;
};

// The delay range: the configured capture delay at the low end, "Metrics"/"MaxDelay" at the
// high end. A maximum below the minimum counts as the minimum.
struct Limits {
    std::int32_t minimum = 500;
    std::int32_t maximum = 10000;
};

// The expected shift the delay aims at, in particle diameters.
inline constexpr double kTargetDiameters = 2.0;
// ... and with the correlation method, in pixels.
inline constexpr double kCorrelationTargetPixels = 5.0;
// The most the delay changes from one pair to the next, as a factor either way.
inline constexpr double kMaxStep = 2.0;

// The delay for the next pair after a pair taken `current` ms apart:
// - no particles detected or none matched: nothing was learnt, the delay stays;
// - matched particles that did not move: the flow is too slow to see, the delay doubles;
// - otherwise elapsed * (2 * diameter / shift), within a factor of 2 of `current`;
// always within the limits. With correlation: nothing is learnt without agreeing windows or
// with a peak that does not stand out; a shift too small to tell doubles the delay;
// otherwise elapsed * (5 px / shift), within a factor of 2.
std::int32_t Next(std::int32_t current, const PairOutcome& pair, const Limits& limits);

// A shift below the mean particle diameter: the particles' old and new places overlap and
// the measured velocity is too high. A pair without matches or particles is not such a point.
// With correlation: a shift under CorrelationLimits::kMinShiftPixels, or a peak ratio under
// CorrelationLimits::kMinPeakRatio, of a pair with agreeing windows.
bool BelowResolution(const PairOutcome& pair);

// The mean of the particles' diameters, each taken as the longer side of its rectangle: a
// particle that overlaps its old place is seen as a crescent whose long side, across the
// flow, is still the particle's diameter. 0 for no particles.
double MeanDiameter(const ParticleList& alpha, const ParticleList& beta);

} // namespace CaptureDelay
