// One correlation of a 320 by 240 pair (the correlation method's whole work on the frames:
// background, taper, transforms, peak and its refinement, the sub-windows), and the whole
// calculation of a pair by that method. Each checks the shift it found: a wrong one is an
// error, not a figure. The goal for the correlation alone: 1.2 ms on this two-core machine,
// and for the whole calculation close to that.
#include "tracking/Calculation.h"
#include "tracking/Correlation.h"
#include "tracking/JobSettings.h"

#include "ParticlePictures.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

using bench::Check;

constexpr double kDx = 2.4;
constexpr double kDy = -1.7;

particle_pictures::Pair TypicalPair() {
    particle_pictures::Texture t;
    t.particles = 300;
    t.gain = 0.9;
    return particle_pictures::MakePair(t, kDx, kDy);
}

bool Near(double dx, double dy) {
    return std::hypot(dx - kDx, dy - kDy) < 0.05;
}

void BM_CorrelatePair(benchmark::State& state) {
    const particle_pictures::Pair pair = TypicalPair();
    const FramePixels first{pair.first.data(), pair.first.size()};
    const FramePixels second{pair.second.data(), pair.second.size()};
    FrameCorrelator correlator;
    correlator.Correlate(first, second, kFullFrame); // the plans are made once
    bool right = true;
    for (auto _ : state) {
        const FrameCorrelator::Outcome c = correlator.Correlate(first, second, kFullFrame);
        const double dx = c.dx;
        const double dy = c.dy;
        benchmark::DoNotOptimize(dx);
        benchmark::DoNotOptimize(dy);
        right = right && c.found && Near(dx, dy);
    }
    Check(state, right, "the correlation missed the shift");
}
BENCHMARK(BM_CorrelatePair)->Unit(benchmark::kMillisecond);

void BM_CalculationByCorrelation(benchmark::State& state) {
    const particle_pictures::Pair pair = TypicalPair();
    CalcThreadData job;
    job.FirstFrame = pair.first;
    job.SecondFrame = pair.second;
    job.PixelBytes = std::uint32_t(pair.second.size() * 2);
    job.SecondTime = 1000;
    JobSettings settings;
    settings.Method = MeasureMethod::Correlation;
    FillJob(job, settings);
    CalcWorkspace ws;
    bool right = true;
    for (auto _ : state) {
        RunCalculation(job, ws);
        const double dx = job.MeanDx;
        const double dy = job.MeanDy;
        benchmark::DoNotOptimize(dx);
        benchmark::DoNotOptimize(dy);
        right = right && Near(dx, dy) && job.Matches >= 6;
    }
    Check(state, right, "the calculation missed the shift");
}
BENCHMARK(BM_CalculationByCorrelation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
