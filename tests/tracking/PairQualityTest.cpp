// The verdict on a frame pair: pairs that hold no displacement to find (a frozen camera,
// unrelated frames, a repeating pattern moved by more than half its period) are marked by
// both methods; real shifts are not.
#include "tracking/PairQuality.h"
#include "tracking/Calculation.h"
#include "tracking/JobSettings.h"

#include "ParticlePictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using particle_pictures::MakePair;
using particle_pictures::Pair;
using particle_pictures::Texture;

CalcThreadData Job(const Pair& pair, MeasureMethod method) {
    return particle_pictures::MakeJob(pair, method);
}

// Particles the difference method sees (MinSize 5).
Texture Visible(int particles, std::uint32_t seed) {
    Texture t;
    t.particles = particles;
    t.minDiameter = 2.0;
    t.maxDiameter = 6.0;
    t.seed = seed;
    return t;
}

struct Case {
    const char* what;
    Pair pair;
    PairVerdict correlation; // the verdict each method must give
    PairVerdict particles;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const Pair moved = MakePair(Visible(60, 7), 8.0, -3.0);
    cases.push_back(
        {"a real shift of 8.5 pixels", moved, PairVerdict::Resolved, PairVerdict::Resolved});
    cases.push_back({"a dense real shift", MakePair(Visible(600, 8), -6.0, 5.0),
                     PairVerdict::Resolved, PairVerdict::Resolved});
    cases.push_back({"a frozen camera",
                     {moved.first, moved.first},
                     PairVerdict::NoShift,
                     PairVerdict::NoShift});
    for (const int particles : {60, 600}) {
        const Pair a = MakePair(Visible(particles, 21), 0.0, 0.0);
        const Pair b = MakePair(Visible(particles, 22), 0.0, 0.0);
        cases.push_back({particles == 60 ? "unrelated sparse frames" : "unrelated dense frames",
                         {a.first, b.first},
                         PairVerdict::NoAgreement,
                         PairVerdict::NoAgreement});
    }
    Texture grid = Visible(0, 3);
    grid.period = 16.0;
    cases.push_back({"a pattern of period 16 moved by 10 pixels", MakePair(grid, 10.0, 0.0),
                     PairVerdict::Ambiguous, PairVerdict::Ambiguous});
    cases.push_back({"a pattern of period 16 moved by 11, 9 pixels", MakePair(grid, 11.0, 9.0),
                     PairVerdict::Ambiguous, PairVerdict::Ambiguous});
    return cases;
}

} // namespace

TEST(PairQuality, PairsWithoutADisplacementAreMarkedByBothMethods) {
    CalcWorkspace ws;
    for (const Case& c : Cases()) {
        for (const MeasureMethod method : {MeasureMethod::Correlation, MeasureMethod::Particles}) {
            CalcThreadData job = Job(c.pair, method);
            RunCalculation(job, ws);
            const bool corr = method == MeasureMethod::Correlation;
            const PairVerdict want = corr ? c.correlation : c.particles;
            const std::string what = std::string(c.what) + (corr ? ", correlation" : ", particles");
            EXPECT_STREQ(VerdictName(job.Verdict), VerdictName(want))
                << what << ": shift " << job.MeanDx << ", " << job.MeanDy << ", peak ratio "
                << job.PeakRatio << ", " << job.Matches << " matches of " << job.Windows
                << " windows, match ratio " << job.MatchRatio;
            // No shift gives no direction to read: nothing moved.
            if (want == PairVerdict::NoShift) {
                EXPECT_EQ(job.Velocity, 0.0) << what;
            }
        }
    }
}
