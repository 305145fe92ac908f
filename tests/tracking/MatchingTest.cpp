#include "tracking/Calculation.h"
#include "tracking/ParticleMatching.h"

#include "MatchingOracle.h"
#include "ParticlePictures.h"

#include <gtest/gtest.h>

#include <random>

namespace {

Particle Box(int left, int top, int w, int h) {
    return {left, top, left + w, top + h};
}

void ExpectSameOutcome(const MatchOutcome& fast, const MatchOutcome& oracle) {
    EXPECT_EQ(fast.Matches, oracle.Matches);
    EXPECT_EQ(fast.BestDx, oracle.BestDx);
    EXPECT_EQ(fast.BestDy, oracle.BestDy);
    EXPECT_EQ(fast.MeanDx, oracle.MeanDx); // exactly: the same sums in the same order
    EXPECT_EQ(fast.MeanDy, oracle.MeanDy);
    EXPECT_EQ(fast.Lines, oracle.Lines);
}

// Random particle sets of several kinds: scattered, on a coarse lattice with few sizes (many
// equal keys and equal counts), shifted copies with jitter and losses (the real case), sets
// hugging the frame edges, and particles far apart anywhere.
class ParticleSets {
public:
    explicit ParticleSets(unsigned seed) : m_rng(seed) {}

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    Particle Scattered() {
        const int w = Uniform(1, 14), h = Uniform(1, 14);
        return Box(Uniform(0, 320 - w), Uniform(0, 240 - h), w, h);
    }
    Particle Lattice() {
        const int s = Uniform(1, 3);
        return Box(Uniform(0, 39) * 8, Uniform(0, 29) * 8, s, s);
    }
    // Far outside any frame, negative coordinates included: distances beyond the counting
    // sort's keys and an index that must grow its cells.
    Particle Far() {
        const int w = Uniform(1, 300), h = Uniform(1, 300);
        return Box(Uniform(-5000, 5000), Uniform(-5000, 5000), w, h);
    }
    // Large particles packed so close that they overlap, as a picture full of particles
    // gives them: many displacements pass for most particles.
    Particle Packed() {
        const int w = Uniform(3, 30), h = Uniform(3, 30);
        return Box(Uniform(0, 320 - w), Uniform(0, 240 - h), w, h);
    }
    Particle Edge() {
        const int w = Uniform(1, 6), h = Uniform(1, 6);
        const int x = Uniform(0, 1) ? 0 : 320 - w;
        const int y = Uniform(0, 1) ? 0 : 240 - h;
        return Uniform(0, 1) ? Box(x, Uniform(0, 240 - h), w, h)
                             : Box(Uniform(0, 320 - w), y, w, h);
    }

    std::pair<ParticleList, ParticleList> Make(int kind, int nAlpha, int nBeta) {
        ParticleList a, b;
        auto gen = [&]() {
            switch (kind) {
            case 1:
                return Lattice();
            case 2:
                return Edge();
            case 4:
                return Far();
            case 5:
                return Packed();
            default:
                return Scattered();
            }
        };
        for (int i = 0; i < nAlpha; ++i)
            a.push_back(gen());
        if (kind == 3 || kind == 5) { // shifted copies
            const int dx = Uniform(-20, 20), dy = Uniform(-20, 20);
            for (const Particle& p : a) {
                if (Uniform(0, 9) == 0)
                    continue; // left the picture
                const int jx = Uniform(-1, 1), jy = Uniform(-1, 1);
                Particle q{p.left + dx + jx, p.top + dy + jy, p.right + dx + jx,
                           p.bottom + dy + jy};
                b.push_back(ClampToFrame(q).Area() > 0 ? ClampToFrame(q) : p);
            }
            while (static_cast<int>(b.size()) < nBeta)
                b.push_back(Scattered());
        } else {
            for (int i = 0; i < nBeta; ++i)
                b.push_back(gen());
        }
        return {a, b};
    }

private:
    std::mt19937 m_rng;
};

} // namespace

TEST(MatchParticles, FastMatchingGivesTheOraclesResultsOnRandomSets) {
    ParticleSets sets(20261212);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const int kind = round % 5;
        const int nAlpha = sets.Uniform(0, 3) == 0 ? sets.Uniform(0, 6) : sets.Uniform(1, 60);
        const int nBeta = sets.Uniform(0, 3) == 0 ? sets.Uniform(0, 6) : sets.Uniform(1, 60);
        const auto [alpha, beta] = sets.Make(kind, nAlpha, nBeta);
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
        ExpectSameOutcome(MatchParticles(alpha, beta), OracleMatchParticles(alpha, beta));
        ++compared;
        if (HasFailure())
            break;
    }
    EXPECT_EQ(compared, 3000);
}

// Long lists, up to full ones, of every kind: the matching then takes the candidates in
// order of what they can reach, and must still give the procedure's outcome exactly.
TEST(MatchParticles, FastMatchingGivesTheOraclesResultsOnLongRandomLists) {
    ParticleSets sets(38);
    for (int round = 0; round < 36; ++round) {
        const int kind = round % 6;
        const int nAlpha = sets.Uniform(64, 256);
        const int nBeta = sets.Uniform(64, 256);
        const auto [alpha, beta] = sets.Make(kind, nAlpha, nBeta);
        SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
        ExpectSameOutcome(MatchParticles(alpha, beta), OracleMatchParticles(alpha, beta));
        if (HasFailure())
            break;
    }
}

// The lists the detection finds in pictures packed with particles (full lists of large,
// merged regions, where most displacements pass for most particles and the best one is
// found late): moved 8 pixels in several directions, and two unrelated pictures.
TEST(MatchParticles, FastMatchingGivesTheOraclesResultsOnPackedPictures) {
    particle_pictures::Texture t;
    t.particles = 5000;
    t.occlusion = true;
    std::vector<particle_pictures::Pair> pairs;
    for (const auto& [dx, dy] : {std::pair{5.657, 5.657}, {-8.0, 0.0}, {2.0, -7.7}}) {
        ++t.seed;
        pairs.push_back(particle_pictures::MakePair(t, dx, dy));
    }
    ++t.seed;
    const auto other = particle_pictures::MakePair(t, 0.0, 0.0);
    pairs.push_back({pairs.front().first, other.first});
    CalcWorkspace ws;
    for (const particle_pictures::Pair& pair : pairs) {
        CalcThreadData job = particle_pictures::MakeJob(pair, MeasureMethod::Particles);
        RunCalculation(job, ws);
        SCOPED_TRACE(testing::Message() << "pair " << &pair - pairs.data());
        ASSERT_EQ(job.AlphaParticles.size(), 256u);
        ExpectSameOutcome(MatchParticles(job.AlphaParticles, job.BetaParticles),
                          OracleMatchParticles(job.AlphaParticles, job.BetaParticles));
    }
}

// Particles that never touch, one in each cell of a grid, as pictures of few large particles
// give them: moved by one displacement (with some lost and some new), or unrelated. A moved
// set leaves every other displacement far behind, so the matching settles it without tiles.
TEST(MatchParticles, FastMatchingGivesTheOraclesResultsOnGridsOfParticles) {
    ParticleSets sets(2038);
    auto grid = [&sets](int columns, int rows) {
        ParticleList list;
        const int cellW = 320 / columns, cellH = 240 / rows;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const int w = sets.Uniform(2, 5), h = sets.Uniform(2, 5);
                list.push_back(Box(c * cellW + sets.Uniform(0, cellW - w - 1),
                                   r * cellH + sets.Uniform(0, cellH - h - 1), w, h));
            }
        }
        return list;
    };
    for (int round = 0; round < 12; ++round) {
        const int columns = sets.Uniform(8, 20), rows = sets.Uniform(8, 16);
        const ParticleList alpha = grid(columns, rows);
        ParticleList beta;
        if (round % 3 == 2) {
            beta = grid(columns, rows);
        } else {
            const int dx = sets.Uniform(-12, 12), dy = sets.Uniform(-12, 12);
            for (const Particle& p : alpha)
                if (sets.Uniform(0, 15) != 0)
                    beta.push_back({p.left + dx, p.top + dy, p.right + dx, p.bottom + dy});
            for (int extra = sets.Uniform(0, 8); extra > 0; --extra)
                beta.push_back(sets.Scattered());
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectSameOutcome(MatchParticles(alpha, beta), OracleMatchParticles(alpha, beta));
        if (HasFailure())
            break;
    }
}

TEST(MatchParticles, FastMatchingGivesTheOraclesResultsOnFullLists) {
    ParticleSets sets(7);
    for (int kind = 0; kind < 4; ++kind) {
        const auto [alpha, beta] = sets.Make(kind, 256, 256);
        SCOPED_TRACE(kind);
        ExpectSameOutcome(MatchParticles(alpha, beta), OracleMatchParticles(alpha, beta));
    }
}

TEST(MatchParticles, NoParticlesOnEitherSide) {
    const ParticleList some{Box(10, 10, 4, 4)};
    for (const auto& [alpha, beta] :
         {std::pair{ParticleList{}, some}, std::pair{some, ParticleList{}},
          std::pair{ParticleList{}, ParticleList{}}}) {
        const MatchOutcome m = MatchParticles(alpha, beta);
        EXPECT_EQ(m.Matches, 0);
        EXPECT_EQ(m.MeanDx, 0.0);
        EXPECT_EQ(m.MeanDy, 0.0);
        EXPECT_TRUE(m.Lines.empty());
    }
}

TEST(MatchParticles, OnePairOfEqualSize) {
    const MatchOutcome m = MatchParticles({{10, 10, 14, 14}}, {{20, 10, 24, 14}});
    EXPECT_EQ(m.Matches, 1);
    EXPECT_EQ(m.MeanDx, 10.0);
    EXPECT_EQ(m.MeanDy, 0.0);
    EXPECT_EQ(m.Lines, (std::vector<MovementLine>{{12, 12, 22, 12}}));
}

TEST(MatchParticles, EqualCountsKeepTheNearestCandidateOfTheLargestReference) {
    // One alpha particle, three beta particles each matching only it: the first by key wins.
    const ParticleList alpha{Box(100, 100, 5, 5)};
    const ParticleList beta{Box(140, 100, 5, 5), Box(110, 100, 5, 5), Box(100, 125, 5, 5)};
    const MatchOutcome m = MatchParticles(alpha, beta);
    EXPECT_EQ(m.Matches, 1);
    EXPECT_EQ(m.BestDx, 10);
    EXPECT_EQ(m.BestDy, 0);
    // Equal keys: the beta particles keep their order, so the one listed first wins.
    const MatchOutcome tie = MatchParticles(alpha, {Box(100, 120, 5, 5), Box(120, 100, 5, 5)});
    EXPECT_EQ(tie.BestDx, 0);
    EXPECT_EQ(tie.BestDy, 20);
}

TEST(MatchParticles, SixParticlesShiftedByOneVector) {
    ParticleList alpha, beta;
    const int sizes[] = {9, 8, 7, 6, 5, 4};
    for (int i = 0; i < 6; ++i) {
        alpha.push_back(Box(20 + 45 * i, 30 + 25 * i, sizes[i], sizes[i]));
        beta.push_back(Box(20 + 45 * i + 6, 30 + 25 * i + 11, sizes[i], sizes[i]));
    }
    const MatchOutcome m = MatchParticles(alpha, beta);
    EXPECT_EQ(m.Matches, 6);
    EXPECT_EQ(m.MeanDx, 6.0);
    EXPECT_EQ(m.MeanDy, 11.0);
}

TEST(MatchParticles, ABetaParticleNeverAmongTheFiveBestGivesNoDisplacement) {
    // Three alpha particles; five decoys near each keep the partners of displacement (200, 0)
    // out of every reference's five best, although that displacement would match all three.
    // Each alpha particle's decoys lie at another offset, so a decoy matches one particle.
    ParticleList alpha{Box(10, 10, 4, 4), Box(10, 100, 4, 4), Box(10, 190, 4, 4)};
    ParticleList beta;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 5; ++k)
            beta.push_back(Box(alpha[i].left + 8 + 3 * k, alpha[i].top + 8 + 10 * i, 4, 4));
    for (const Particle& a : alpha)
        beta.push_back(Box(a.left + 200, a.top, 4, 4));
    const MatchOutcome m = MatchParticles(alpha, beta);
    EXPECT_NE(m.BestDx, 200);
    EXPECT_EQ(m.Matches, 1);
    ExpectSameOutcome(m, OracleMatchParticles(alpha, beta));
}

TEST(FlowVector, DirectionQuadrantsAzimuthAndTicks) {
    struct Case {
        double dx, dy, azimuth;
        std::uint32_t t1, t2;
        double direction, velocity;
    };
    const double w = 2100.0, h = 1600.0;
    const Case cases[] = {
        {10, 0, 0, 1000, 1500, 90, 131.25},               // the one-pair case
        {0, -3, 0, 0, 500, 0, 3 * h / 240 * 2},           // straight up
        {0, 3, 0, 0, 500, 180, 3 * h / 240 * 2},          // straight down
        {-10, 0, 0, 0, 1000, 270, 65.625},                // left
        {0, 0, 0, 0, 500, 0, 0},                          // no movement
        {10, 0, 300, 0, 500, 30, 131.25},                 // azimuth wraps once
        {0, 0, 45, 0, 500, 45, 0},                        // no particles: direction is the azimuth
        {10, 0, 0, 0xFFFFFF06u, 500u, 90, 65.625 / 0.75}, // ticks wrap: 750 ms between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " az " << c.azimuth);
        const FlowVector f = ComputeFlowVector(c.dx, c.dy, w, h, c.azimuth, c.t1, c.t2);
        EXPECT_NEAR(f.Direction, c.direction, 1e-9);
        EXPECT_NEAR(f.Velocity, c.velocity, 1e-9);
    }
    // The four diagonals, with a field of view of one micrometre per pixel.
    EXPECT_NEAR(ComputeFlowVector(-1, -1, 320, 240, 0, 0, 500).Direction, 315.0, 1e-6);
    EXPECT_NEAR(ComputeFlowVector(1, -1, 320, 240, 0, 0, 500).Direction, 45.0, 1e-6);
    EXPECT_NEAR(ComputeFlowVector(1, 1, 320, 240, 0, 0, 500).Direction, 135.0, 1e-6);
    EXPECT_NEAR(ComputeFlowVector(-1, 1, 320, 240, 0, 0, 500).Direction, 225.0, 1e-6);
    // The constant 3.14159265 shows in the last digits.
    EXPECT_DOUBLE_EQ(ComputeFlowVector(1, -1, 320, 240, 0, 0, 500).Direction,
                     std::atan2(1.0, 1.0) / 3.14159265 * 180);
    // No time between the frames: no movement stays 0, a movement is beyond every limit.
    EXPECT_EQ(ComputeFlowVector(0, 0, w, h, 0, 700, 700).Velocity, 0.0);
    EXPECT_TRUE(std::isinf(ComputeFlowVector(1, 0, w, h, 0, 700, 700).Velocity));
}
