// The per-frame work of the video path: rendering the synthetic scene, encoding a picture as
// a 5-5-5 bitmap, the VCE-PRO conversion with the image library, and preparing a frame for
// drawing. A card delivers a frame every 33 ms; each step must stay far below that. Each
// benchmark checks its result: a wrong size or an empty picture is an error, not a figure.
#include "devices/BorescopeScene.h"
#include "devices/PackedDib.h"
#include "video/ProPreviewThread.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {
using bench::Check;

constexpr std::size_t kPixels = 320 * 240;

SceneSettings Settings() {
    SceneSettings s;
    s.seed = 3;
    return s;
}

void BM_SceneCapture(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        scene.Capture(tick += 33, 320, 240, grey);
        benchmark::DoNotOptimize(grey.data());
    }
    const auto [darkest, brightest] = std::minmax_element(grey.begin(), grey.end());
    Check(state, grey.size() == kPixels && *darkest < *brightest, "no picture of the scene");
}
BENCHMARK(BM_SceneCapture)->Unit(benchmark::kMillisecond);

void BM_Encode555(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    std::vector<std::uint8_t> dib;
    for (auto _ : state) {
        dib = PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k);
        benchmark::DoNotOptimize(dib.data());
    }
    Check(state, dib.size() == PackedDib::kHeaderSize + 2 * kPixels, "not a 320 by 240 bitmap");
}
BENCHMARK(BM_Encode555)->Unit(benchmark::kMillisecond);

void BM_ConvertStreamImageTo555(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    const auto image = PackedDib::FromGrey(grey, 320, 240, PackedDib::Color16M);
    FrameHandle frame;
    for (auto _ : state) {
        frame = ConvertTo555(image);
        benchmark::DoNotOptimize(frame.get());
    }
    Check(state, frame && frame->IsTrackingFormat(), "the image was not converted");
}
BENCHMARK(BM_ConvertStreamImageTo555)->Unit(benchmark::kMillisecond);

void BM_FrameToRgbForDrawing(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    const auto frame = PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k);
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;
    for (auto _ : state) {
        rgb = PackedDib::ToRgb32(frame, w, h);
        benchmark::DoNotOptimize(rgb.data());
    }
    Check(state, w == 320 && h == 240 && rgb.size() == kPixels, "not a 320 by 240 picture");
}
BENCHMARK(BM_FrameToRgbForDrawing)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
