// The tracking calculation of one frame pair, its steps, and the matching next to the
// straightforward procedure the tests use as the oracle. Each benchmark checks that its work
// was done: a wrong count or a wrong flow is an error (and a non-zero exit), not a figure.
// Goals (medians): the whole calculation of the typical pair within 60 us; of a dense pair
// whose frames are unrelated (full lists, nothing in common) at most twice that of the
// related dense pair, about 2 ms; the same for the dense pair of real texture (a picture
// packed with particles, as the accuracy tests make it) and its unrelated counterpart.
#include "devices/BorescopeScene.h"
#include "devices/PackedDib.h"
#include "tracking/BuiltinPictures.h"
#include "tracking/Calculation.h"
#include "tracking/PairQuality.h"
#include "tracking/ParticleMatching.h"

#include "MatchingOracle.h"
#include "ParticlePictures.h"
#include "TestPicturesJob.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using bench::Check;

// The typical pair: two pictures of the synthetic borescope scene 500 ms apart, with its
// particles' jitter, flicker and sensor noise, as the tracking run gets them from a card.
constexpr double kSceneSpeed = 80.0;      // micrometres per second
constexpr double kSceneDirection = 250.0; // degrees clockwise from the top

std::vector<std::uint16_t> SceneFrame(BorescopeScene& scene, std::uint32_t tick) {
    std::vector<std::uint8_t> grey;
    scene.Capture(tick, 320, 240, grey);
    std::vector<std::uint16_t> frame(grey.size());
    for (std::size_t y = 0; y < 240; ++y) // the frame's rows run bottom-up
        for (std::size_t x = 0; x < 320; ++x)
            frame[(239 - y) * 320 + x] = PackedDib::Grey555(grey[y * 320 + x]);
    return frame;
}

CalcThreadData ScenePair() {
    SceneSettings settings;
    settings.flowSpeed = kSceneSpeed;
    settings.flowDirection = kSceneDirection;
    settings.seed = 20261212;
    BorescopeScene scene(settings);
    CalcThreadData job = TestPicturesJob(0); // the default inputs; the frames are replaced
    job.FirstTime = 1000;
    job.SecondTime = 1500;
    job.FirstFrame = SceneFrame(scene, job.FirstTime);
    job.SecondFrame = SceneFrame(scene, job.SecondTime);
    return job;
}

// Frame pairs of many particles: dark blobs on grey, each moved by the same displacement in
// the second frame, on a jittered grid so that no two blobs touch.
struct Grid {
    int columns;
    int rows;
    int maxSize;
    int dx;
    int dy;
    bool unrelated; // the second frame's blobs lie anywhere (no flow: the matching's worst case)
};

void Blob(std::vector<std::uint16_t>& frame, int left, int top, int w, int h) {
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            if (x >= 0 && x < 320 && y >= 0 && y < 240)
                frame[static_cast<std::size_t>(239 - y) * 320 + x] = BuiltinPictures::kBlackWord;
}

CalcThreadData GridPair(const Grid& s) {
    std::mt19937 rng(1);
    auto uniform = [&rng](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    CalcThreadData job = TestPicturesJob(0); // the default inputs; the frames are replaced
    job.FirstFrame = BuiltinPictures::Picture(BuiltinPictures::kGreyPicture);
    job.SecondFrame = job.FirstFrame;
    const int cellW = 320 / s.columns;
    const int cellH = 240 / s.rows;
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            const int w = uniform(3, s.maxSize), h = uniform(3, s.maxSize);
            const int x = c * cellW + uniform(0, cellW - w - 1);
            const int y = r * cellH + uniform(0, cellH - h - 1);
            Blob(job.FirstFrame, x, y, w, h);
            if (s.unrelated)
                Blob(job.SecondFrame, c * cellW + uniform(0, cellW - w - 1),
                     ((r + s.rows / 2) % s.rows) * cellH + uniform(0, cellH - h - 1), w, h);
            else
                Blob(job.SecondFrame, x + s.dx, y + s.dy, w, h);
        }
    }
    return job;
}

// A pair to benchmark, and what its calculation must give.
struct Pair {
    CalcThreadData (*make)();
    bool (*good)(const CalcThreadData& result);
    const char* expected;
};

double AngleBetween(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

// The scene's flow within what one pair's jitter allows.
const Pair kTypical{ScenePair,
                    [](const CalcThreadData& r) {
                        return r.Matches >= 5 &&
                               AngleBetween(r.Direction, kSceneDirection) <= 10.0 &&
                               std::fabs(r.Velocity - kSceneSpeed) <= 0.2 * kSceneSpeed;
                    },
                    "the scene's flow of 80 um/s at 250 degrees"};
// 320 blobs a frame, so both lists are full (256), moved 2 right and 7 down.
const Pair kDense{[] {
                      return GridPair({20, 16, 5, 2, 7, false});
                  },
                  [](const CalcThreadData& r) {
                      return r.AlphaCount == 256 && r.BetaCount == 256 && r.Matches >= 200 &&
                             std::lround(r.MeanDx) == 2 && std::lround(r.MeanDy) == 7;
                  },
                  "full lists moved by (2, 7)"};
// Full lists with no common displacement.
const Pair kDenseUnrelated{
    [] {
        return GridPair({20, 16, 5, 0, 0, true});
    },
    [](const CalcThreadData& r) { return r.AlphaCount == 256 && r.BetaCount == 256; },
    "full lists"};
// Real texture packed full: 5000 particles of Gaussian profile, 1 to 8 pixels across,
// hiding each other where they overlap, as the accuracy tests make them; moved 8 pixels
// towards 135 degrees, as the difference method's tests move their pictures.
particle_pictures::Texture PackedTexture(std::uint32_t seed) {
    particle_pictures::Texture t;
    t.particles = 5000;
    t.occlusion = true;
    t.seed = seed;
    return t;
}
CalcThreadData PackedJob(const particle_pictures::Pair& pair) {
    return particle_pictures::MakeJob(pair, MeasureMethod::Particles);
}
constexpr double kPackedDx = 5.657; // 8 pixels towards 135 degrees
constexpr double kPackedDy = 5.657;
// Both lists full.
const Pair kDenseReal{
    [] { return PackedJob(particle_pictures::MakePair(PackedTexture(138), kPackedDx, kPackedDy)); },
    [](const CalcThreadData& r) {
        return r.AlphaCount == 256 && r.BetaCount == 256 && r.Matches >= 100 &&
               // the difference method reads such a picture a little long
               std::hypot(r.MeanDx - kPackedDx, r.MeanDy - kPackedDy) < 2.0;
    },
    "full lists of real texture moved 8 pixels towards 135 degrees"};
// Two unrelated pictures of that texture.
const Pair kDenseRealUnrelated{
    [] {
        const auto a = particle_pictures::MakePair(PackedTexture(21), 0.0, 0.0);
        const auto b = particle_pictures::MakePair(PackedTexture(22), 0.0, 0.0);
        return PackedJob({a.first, b.first});
    },
    [](const CalcThreadData& r) { return r.AlphaCount == 256 && r.BetaCount == 256; },
    "full lists of real texture"};
// The built-in test pictures: eight particles 17.25 pixels straight down.
const Pair kTestPictures{[] { return TestPicturesJob(0); },
                         [](const CalcThreadData& r) {
                             return r.Matches == 8 && r.Direction == 180.0 &&
                                    r.Velocity == 17.25 * 1600.0 / 240 / 0.5;
                         },
                         "eight matches straight down at 230 um/s"};

// The calculation of the pair once, outside the timing, checked.
bool Calculated(benchmark::State& state, const Pair& pair, CalcThreadData& job) {
    job = pair.make();
    CalcWorkspace ws;
    CalcThreadData result = job;
    RunCalculation(result, ws);
    state.counters["alpha"] = result.AlphaCount;
    state.counters["beta"] = result.BetaCount;
    state.counters["matches"] = result.Matches;
    if (!Check(state, pair.good(result),
               std::string("the calculation did not find ") + pair.expected))
        return false;
    job = std::move(result);
    return true;
}

void WholeCalculation(benchmark::State& state, const Pair& pair) {
    CalcThreadData job;
    if (!Calculated(state, pair, job))
        return;
    const CalcThreadData checked = job;
    CalcWorkspace ws;
    for (auto _ : state) {
        RunCalculation(job, ws);
        // A copy: DoNotOptimize on the record's own double may clobber it on GCC.
        double velocity = job.Velocity;
        benchmark::DoNotOptimize(velocity);
    }
    Check(state, job.Matches == checked.Matches && job.Velocity == checked.Velocity,
          "a repeated calculation gave another result");
}

template <typename MatchFn>
void Matching(benchmark::State& state, const Pair& pair, MatchFn match) {
    CalcThreadData job;
    if (!Calculated(state, pair, job))
        return;
    MatchOutcome m;
    for (auto _ : state) {
        m = match(job.AlphaParticles, job.BetaParticles);
        double meanDx = m.MeanDx;
        benchmark::DoNotOptimize(meanDx);
    }
    Check(state, m.MeanDx == job.MeanDx && m.MeanDy == job.MeanDy,
          "the matching differs from the calculation's");
}

void MasksAndParticles(benchmark::State& state, const Pair& pair) {
    CalcThreadData job;
    if (!Calculated(state, pair, job))
        return;
    CalcWorkspace ws;
    for (auto _ : state) {
        BuildMasks(FirstFramePixels(job), SecondFramePixels(job), job.CropRect, job.Threshold,
                   ws.AlphaMask, ws.BetaMask);
        FindParticles(ws.AlphaMask, job.MinSize, ws.Alpha);
        FindParticles(ws.BetaMask, job.MinSize, ws.Beta);
        benchmark::DoNotOptimize(ws.Beta.data());
    }
    Check(state,
          ws.Alpha.size() == std::size_t(job.AlphaCount) &&
              ws.Beta.size() == std::size_t(job.BetaCount),
          "the particles found differ from the calculation's");
}

// The brightness steps of the calculation: both frames' medians, guessed as the calculation
// guesses them (the previous pair's, the first frame's).
void Medians(benchmark::State& state, const Pair& pair) {
    CalcThreadData job;
    if (!Calculated(state, pair, job))
        return;
    CalcWorkspace ws;
    for (auto _ : state) {
        BrightnessMatch::Medians(FirstFramePixels(job), job.CropRect, ws.FirstMedians,
                                 &ws.SecondMedians);
        BrightnessMatch::Medians(SecondFramePixels(job), job.CropRect, ws.SecondMedians,
                                 &ws.FirstMedians);
        benchmark::DoNotOptimize(ws.SecondMedians.regions.data());
    }
    Check(state,
          BrightnessMatch::GainOfMedians(ws.FirstMedians.crop, ws.SecondMedians.crop) ==
              job.BrightnessGain,
          "the medians give another gain than the calculation's");
}

// The chance level the particle verdict is judged against.
void RunnerUpCount(benchmark::State& state, const Pair& pair) {
    CalcThreadData job;
    if (!Calculated(state, pair, job))
        return;
    const MatchOutcome m = MatchParticles(job.AlphaParticles, job.BetaParticles);
    RunnerUp r;
    for (auto _ : state) {
        r = RunnerUpMatches(job.AlphaParticles, job.BetaParticles, m.BestDx, m.BestDy);
        benchmark::DoNotOptimize(r.best);
    }
    Check(state, r.chosen > 0 && r.chosen >= r.best, "the chosen displacement counts no more");
}

} // namespace

BENCHMARK_CAPTURE(Medians, TypicalScenePair, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RunnerUpCount, TypicalScenePair, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, TypicalScenePair, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, Dense, kDense)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, DenseUnrelated, kDenseUnrelated)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, DenseReal, kDenseReal)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, DenseRealUnrelated, kDenseRealUnrelated)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, TestPictures, kTestPictures)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MasksAndParticles, TypicalScenePair, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MasksAndParticles, Dense, kDense)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, FastTypicalScenePair, kTypical, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, OracleTypicalScenePair, kTypical, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, FastDense, kDense, MatchParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, OracleDense, kDense, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, FastDenseReal, kDenseReal, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, OracleDenseReal, kDenseReal, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, FastDenseRealUnrelated, kDenseRealUnrelated, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, FastDenseUnrelated, kDenseUnrelated, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Matching, OracleDenseUnrelated, kDenseUnrelated, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
