// The verdict on a frame pair: pairs that hold no displacement to find (a frozen camera,
// unrelated frames, a repeating pattern moved by more than half its period) are marked by
// both methods; real shifts are not.
#include "tracking/PairQuality.h"
#include "tracking/Calculation.h"
#include "tracking/JobSettings.h"

#include "ParticlePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

// The runner-up count of lists within the frame, on any pair of lists and on the edges of
// the frame, is the one of the same lists moved off the frame (where it walks cells instead
// of bit planes), and its chosen count is the plain count of every alpha particle.
TEST(PairQuality, RunnerUpCountsAlikeOnAndOffTheFrame) {
    std::mt19937 rng(3);
    const auto any = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    const auto randomList = [&](int n) {
        ParticleList list;
        for (int i = 0; i < n; ++i) {
            // A few particles on the right and bottom edges, where a rectangle's touching
            // column and row lie just outside the frame's pixels.
            const int w = any(0, 12), h = any(0, 12);
            const int left = any(0, 9) == 0 ? kFrameWidth - w : any(0, kFrameWidth - w);
            const int top = any(0, 9) == 0 ? kFrameHeight - h : any(0, kFrameHeight - h);
            list.push_back({left, top, left + w, top + h});
        }
        return list;
    };
    const auto moved = [](ParticleList list, int dx, int dy) {
        for (Particle& p : list)
            p = {p.left + dx, p.top + dy, p.right + dx, p.bottom + dy};
        return list;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const ParticleList alpha = randomList(any(1, 80));
        // Related lists (alpha moved, some lost, some new) and unrelated ones.
        ParticleList beta =
            round % 2 ? randomList(any(1, 80)) : moved(alpha, any(-9, 9), any(-9, 9));
        std::erase_if(beta, [](const Particle& p) {
            return p.left < 0 || p.top < 0 || p.right > kFrameWidth || p.bottom > kFrameHeight;
        });
        if (beta.empty())
            beta = randomList(1);
        const Particle& a = alpha[std::size_t(any(0, int(alpha.size()) - 1))];
        const Particle& b = beta[std::size_t(any(0, int(beta.size()) - 1))];
        const std::int32_t dx = b.CenterX() - a.CenterX(), dy = b.CenterY() - a.CenterY();

        const RunnerUp on = RunnerUpMatches(alpha, beta, dx, dy);
        // Even offsets keep every centre's rounding.
        const RunnerUp off = RunnerUpMatches(moved(alpha, 640, 480), moved(beta, 640, 480), dx, dy);
        EXPECT_EQ(on.chosen, off.chosen);
        EXPECT_EQ(on.best, off.best);
        int plain = 0;
        for (const Particle& u : alpha) {
            const Particle m{u.left + dx, u.top + dy, u.right + dx, u.bottom + dy};
            plain += std::any_of(beta.begin(), beta.end(), [&](const Particle& q) {
                return q.Touches(u.CenterX() + dx, u.CenterY() + dy) ||
                       m.Touches(q.CenterX(), q.CenterY());
            });
        }
        EXPECT_EQ(on.chosen, plain);
    }
}
