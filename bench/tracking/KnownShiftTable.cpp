// The accuracy table of docs/accuracy.md for generated pictures of known shift: for each
// shift, both methods over sparse and dense seeding, dark and bright particles, three
// brightnesses of the second frame (1, 0.9, 1.1) and three directions (36 pairs a shift).
// The difference method gets the right tone. Prints one Markdown row per shift.
//   known_shift_table
#include "tracking/Calculation.h"
#include "tracking/JobSettings.h"

#include "ParticlePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Accumulates one method's results over the pairs of one shift, where the ratio is measured length
// over true length and the angle is the unsigned direction error in degrees.
struct Tally {
    int cases = 0;
    int good = 0; // within 5 % and 3 degrees
    double ratioSum = 0.0;
    double worstLength = 0.0; // fraction
    double worstAngle = 0.0;  // degrees

    // Each call counts one case, and worstLength keeps the largest distance of the ratio from 1 (a
    // ratio of 0.97 gives 0.03); a case is good only when both bounds hold.
    void Add(double ratio, double angle) {
        ++cases;
        ratioSum += ratio;
        worstLength = std::max(worstLength, std::fabs(ratio - 1.0));
        worstAngle = std::max(worstAngle, angle);
        good += std::fabs(ratio - 1.0) <= 0.05 && angle <= 3.0 ? 1 : 0;
    }
    // Writes four table cells after a shift's 36 Adds; the worst length error is printed as a
    // percentage, so 0.03 appears as 3.0 %.
    void Print() const {
        std::printf(" %.3f | %.1f %% | %.1f | %d of %d |", ratioSum / cases, 100.0 * worstLength,
                    worstAngle, good, cases);
    }
};

// Runs one pair through the whole calculation with the given method and tone, reusing ws, and
// compares the mean displacement with the true (dx, dy).
void Measure(const particle_pictures::Pair& pair, MeasureMethod method, ParticleTone tone,
             double dx, double dy, CalcWorkspace& ws, Tally& tally) {
    CalcThreadData job;
    job.FirstFrame = pair.first;
    job.SecondFrame = pair.second;
    // Two bytes per 16-bit pixel.
    job.PixelBytes = std::uint32_t(pair.second.size() * 2);
    job.SecondTime = 1000;
    JobSettings settings;
    settings.Method = method;
    settings.Tone = tone;
    FillJob(job, settings);
    RunCalculation(job, ws);
    const double want = std::hypot(dx, dy);
    const double got = std::hypot(job.MeanDx, job.MeanDy);
    // The atan2 of the cross and dot products is the angle between measured and true vectors, in 0
    // to 180 after fabs; true (1, 0) against measured (1, 0.05) gives about 2.9 degrees.
    const double angle = std::fabs(std::atan2(job.MeanDx * dy - job.MeanDy * dx,
                                              job.MeanDx * dx + job.MeanDy * dy)) *
                         180.0 / std::numbers::pi;
    tally.Add(got / want, angle);
}

} // namespace

int main() {
    std::printf("| shift px | correlation: mean ratio | worst length error | worst direction "
                "error | within 5 %% and 3 deg | particles: mean ratio | worst length error | "
                "worst direction error | within 5 %% and 3 deg |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    CalcWorkspace ws;
    // The seed restarts for every shift, so each shift draws the same 36 textures, seeds 1 to 36.
    for (const double shift : {0.3, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 8.0, 12.0, 16.0}) {
        Tally correlation, particles;
        std::uint32_t seed = 0;
        for (const int density : {60, 1500})
            for (const bool bright : {false, true})
                for (const double gain : {1.0, 0.9, 1.1})
                    for (const double direction : {20.0, 135.0, 250.0}) {
                        particle_pictures::Texture t;
                        t.particles = density;
                        t.bright = bright;
                        t.gain = gain;
                        t.seed = ++seed;
                        const double r = direction * std::numbers::pi / 180.0;
                        // Directions run clockwise from the top with y downward: 135 degrees and
                        // shift 1 give dx 0.707, dy 0.707.
                        const double dx = shift * std::sin(r), dy = -shift * std::cos(r);
                        const particle_pictures::Pair pair = MakePair(t, dx, dy);
                        // Correlation is always given the dark tone, the particle method the
                        // texture's true one, on the very same pair.
                        Measure(pair, MeasureMethod::Correlation, ParticleTone::Dark, dx, dy, ws,
                                correlation);
                        Measure(pair, MeasureMethod::Particles,
                                bright ? ParticleTone::Bright : ParticleTone::Dark, dx, dy, ws,
                                particles);
                    }
        std::printf("| %g |", shift);
        correlation.Print();
        particles.Print();
        std::printf("\n");
        // Each row appears as soon as its shift is done.
        std::fflush(stdout);
    }
    return 0;
}
