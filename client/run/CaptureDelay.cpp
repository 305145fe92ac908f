/*
 * Works out the next capture delay from one pair's outcome and tells whether that pair's shift was
 * too small to measure, using only the values passed in.
 */
#include "run/CaptureDelay.h"

#include "tracking/Correlation.h"
#include "tracking/PairQuality.h"

#include <algorithm>
#include <cmath>

namespace CaptureDelay {

namespace {

bool CorrelationPeakHolds(const PairOutcome& pair) {
    return pair.matches > 0 && pair.peakRatio >= CorrelationLimits::kMinPeakRatio;
}

} // namespace

std::int32_t Next(std::int32_t current, const PairOutcome& pair, const Limits& limits) {
    // The limits are fixed up first: low is at least 1 ms, high is at least low, and the current
    // delay is held between them.
    const double low = std::max<std::int32_t>(1, limits.minimum);
    const double high = std::max<double>(low, limits.maximum);
    const double now = std::clamp<double>(current, low, high);
    double next = now;
    // With correlation, a weak or missing peak leaves the delay as it is. For example, a current
    // delay of 1000, an elapsed 1040 and a shift of 20 px aim at 1040 * 5 / 20 = 260, which the
    // step limit raises to 500.
    if (pair.correlation) {
        if (CorrelationPeakHolds(pair)) {
            const double spacing = pair.elapsedMs > 0.0 ? pair.elapsedMs : now;
            const double wanted = pair.shiftPixels >= CorrelationLimits::kMinShiftPixels
                                      ? spacing * kCorrelationTargetPixels / pair.shiftPixels
                                      : now * kMaxStep;
            next = std::clamp(wanted, now / kMaxStep, now * kMaxStep);
        }
    } else if (pair.matches > 0 && pair.diameterPixels > 0.0) {
        // Without matches or a diameter the delay stays. For example, an elapsed 1000, a diameter
        // of 4 and a shift of 2 aim at 1000 * 2 * 4 / 2 = 4000, which the step limit cuts to 2000
        // from a current delay of 1000.
        const double spacing = pair.elapsedMs > 0.0 ? pair.elapsedMs : now;
        const double wanted = pair.shiftPixels > 0.0 ? spacing * kTargetDiameters *
                                                           pair.diameterPixels / pair.shiftPixels
                                                     : now * kMaxStep;
        next = std::clamp(wanted, now / kMaxStep, now * kMaxStep);
    }
    return static_cast<std::int32_t>(std::lround(std::clamp(next, low, high)));
}

bool BelowResolution(const PairOutcome& pair) {
    if (pair.correlation)
        return pair.matches > 0 && (pair.peakRatio < CorrelationLimits::kMinPeakRatio ||
                                    pair.shiftPixels < CorrelationLimits::kMinShiftPixels);
    return pair.matches > 0 && pair.diameterPixels > 0.0 && pair.shiftPixels < pair.diameterPixels;
}

double MeanDiameter(const ParticleList& alpha, const ParticleList& beta) {
    return MeanParticleSide(alpha, beta);
}

} // namespace CaptureDelay
