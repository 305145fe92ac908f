#pragma once

#include "tracking/MeasureMethod.h"
#include "tracking/Particle.h"

struct FramePixels;
class ParticleMask;

#include <cstdint>

// Whether the displacement of a frame pair can be trusted. Either method always finds some
// displacement, even where there is none to find: two identical frames (a frozen camera),
// two unrelated frames, a periodic pattern moved by more than half its period. Such a pair
// is still reported, but marked below resolution, with the reason and the figures the
// verdict was taken on, so that nobody reads a direction into it.
enum class PairVerdict : std::int32_t {
    Resolved = 0,
    NoShift,     // nothing moved, or less than the method can tell
    NoAgreement, // the parts of the picture do not agree on one displacement
    Ambiguous,   // another displacement fits about as well (a periodic pattern)
};

// "resolved", "no shift", "no agreement", "ambiguous".
const char* VerdictName(PairVerdict verdict);

namespace PairLimits {
// The correlation's limits are CorrelationLimits::kMinPeakRatio and kMinShiftPixels.
// Particles: the chosen displacement must carry this many times as many particles as the
// best one elsewhere; unrelated frames give all displacements about the same chance count.
inline constexpr double kMinMatchRatio = 1.5;
// The particle tone is doubted when the pair's tone evidence points the other way by more
// than this: noise and a ground that varies stay well within it.
inline constexpr double kToneMargin = 0.3;
// ... and only on this many marked pixels at least.
inline constexpr int kToneLeastPixels = 20;
} // namespace PairLimits

// The correlation's verdict: `found` false (nothing to correlate), identical crops or a
// shift below CorrelationLimits::kMinShiftPixels are no shift; fewer than a quarter of the
// sub-windows agreeing is no agreement (a slow flow's particles walk at random, so that
// a good pair may have only five of twelve agreeing); a peak ratio below
// CorrelationLimits::kMinPeakRatio is ambiguous even when the windows agree (each of them sees the
// same repeating pattern).
PairVerdict JudgeCorrelation(bool found, bool identical, double shiftPixels, double peakRatio,
                             int agreeing, int windows);

// The particle method's verdict from its match count and the match ratio (the chosen
// displacement's plain count over the runner-up's, see RunnerUpMatches): no match is no
// shift; a ratio below kMinMatchRatio is no agreement when the chosen displacement pairs
// less than half the particles it could, else ambiguous.
PairVerdict JudgeParticles(int matches, double matchRatio, int alphaCount, int betaCount);

// The chance level against which a particle displacement is judged. Trial displacements are
// taken as the matching takes them (each of the largest alpha particles to its five best
// beta particles by BetaSortKey); each is counted plainly (alpha particles whose shifted
// centre lies in some beta rectangle, or that hold some beta centre shifted back). The
// result is the count of the chosen displacement (dx, dy) and the highest count of a trial
// farther than a typical particle side from it.
struct RunnerUp {
    int chosen = 0;
    int best = 0;
};
RunnerUp RunnerUpMatches(const ParticleList& alpha, const ParticleList& beta, std::int32_t dx,
                         std::int32_t dy);

// The mean of the larger side of every particle of both lists; 0 without particles.
double MeanParticleSide(const ParticleList& alpha, const ParticleList& beta);

// The particles' tone as the pair shows it. Where the masks mark a change, a dark particle
// has made one frame darker than its ground (the first on the alpha mask, the second on the
// beta mask) and left the other at it; a bright particle has made the other frame brighter.
// Over the marked pixels of the particles' rectangles, the dark reading of each change minus
// the bright one, over the sum of both: near +1 for dark particles, near -1 for bright ones,
// near 0 when the pair does not tell. The grounds are the frames' crop medians (negative: the
// crop holds no pixel); `pixels` receives the number of marked pixels looked at.
struct Grounds {
    double first = -1.0;
    double second = -1.0;
};
double ToneEvidence(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                    const Grounds& grounds, const ParticleList& alpha, const ParticleList& beta,
                    const ParticleMask& alphaMask, const ParticleMask& betaMask, int* pixels);

// Whether the pair points to the other tone than `tone`, clearly and on enough pixels.
bool OtherToneFits(ParticleTone tone, double evidence, int pixels);
