#include "tracking/BuiltinPictures.h"
#include "tracking/Calculation.h"
#include "tracking/ParticleMatching.h"

#include "MatchingOracle.h"
#include "TestPicturesJob.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Frame pairs of a borescope scene: dark blobs on grey, each moved by the same displacement
// in the second frame, on a jittered grid so that no two blobs touch.
struct Scene {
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

CalcThreadData MakeJob(const Scene& s, unsigned seed) {
    std::mt19937 rng(seed);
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

// About 40 particles per list, moved 3 right and 13 down.
const Scene kTypical{8, 5, 8, 3, 13, false};
// 320 blobs a frame, so both lists are full (256), moved 2 right and 7 down.
const Scene kDense{20, 16, 5, 2, 7, false};
// Full lists with no common displacement.
const Scene kDenseUnrelated{20, 16, 5, 0, 0, true};

void WholeCalculation(benchmark::State& state, const Scene& scene) {
    CalcThreadData job = MakeJob(scene, 1);
    CalcWorkspace ws;
    for (auto _ : state) {
        RunCalculation(job, ws);
        benchmark::DoNotOptimize(job.Velocity);
    }
    state.counters["alpha"] = job.AlphaCount;
    state.counters["beta"] = job.BetaCount;
    state.counters["matches"] = job.Matches;
}

template <typename MatchFn>
void MatchingOnly(benchmark::State& state, const Scene& scene, MatchFn match) {
    CalcThreadData job = MakeJob(scene, 1);
    CalcWorkspace ws;
    RunCalculation(job, ws);
    for (auto _ : state) {
        MatchOutcome m = match(job.AlphaParticles, job.BetaParticles);
        benchmark::DoNotOptimize(m.MeanDx);
    }
    state.counters["alpha"] = job.AlphaCount;
    state.counters["beta"] = job.BetaCount;
}

void Detection(benchmark::State& state, const Scene& scene) {
    CalcThreadData job = MakeJob(scene, 1);
    CalcWorkspace ws;
    for (auto _ : state) {
        BuildMasks(FirstFramePixels(job), SecondFramePixels(job), job.CropRect, job.Threshold,
                   ws.AlphaMask, ws.BetaMask);
        FindParticles(ws.AlphaMask, 5, ws.Alpha);
        FindParticles(ws.BetaMask, 5, ws.Beta);
        benchmark::DoNotOptimize(ws.Beta.data());
    }
}

void TestPictures(benchmark::State& state) {
    CalcThreadData job = TestPicturesJob(0);
    CalcWorkspace ws;
    for (auto _ : state) {
        RunCalculation(job, ws);
        benchmark::DoNotOptimize(job.Velocity);
    }
    state.counters["matches"] = job.Matches;
}

} // namespace

BENCHMARK_CAPTURE(WholeCalculation, Typical, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, Dense, kDense)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WholeCalculation, DenseUnrelated, kDenseUnrelated)->Unit(benchmark::kMicrosecond);
BENCHMARK(TestPictures)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Detection, Typical, kTypical)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Detection, Dense, kDense)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, FastTypical, kTypical, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, OracleTypical, kTypical, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, FastDense, kDense, MatchParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, OracleDense, kDense, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, FastDenseUnrelated, kDenseUnrelated, MatchParticles)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MatchingOnly, OracleDenseUnrelated, kDenseUnrelated, OracleMatchParticles)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
