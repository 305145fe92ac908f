// The per-frame work of the video path: rendering the synthetic scene, encoding a picture as
// a 5-5-5 bitmap, the VCE-PRO conversion with the image library, and preparing a frame for
// drawing. A card delivers a frame every 33 ms; each step must stay far below that.
#include "devices/BorescopeScene.h"
#include "devices/PackedDib.h"
#include "video/ProPreviewThread.h"

#include <benchmark/benchmark.h>

namespace {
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
}
BENCHMARK(BM_SceneCapture)->Unit(benchmark::kMillisecond);

void BM_Encode555(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    for (auto _ : state)
        benchmark::DoNotOptimize(PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k));
}
BENCHMARK(BM_Encode555)->Unit(benchmark::kMillisecond);

void BM_ConvertStreamImageTo555(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    const auto image = PackedDib::FromGrey(grey, 320, 240, PackedDib::Color16M);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertTo555(image));
}
BENCHMARK(BM_ConvertStreamImageTo555)->Unit(benchmark::kMillisecond);

void BM_FrameToRgbForDrawing(benchmark::State& state) {
    BorescopeScene scene(Settings());
    std::vector<std::uint8_t> grey;
    scene.Capture(0, 320, 240, grey);
    const auto frame = PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k);
    int w = 0, h = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PackedDib::ToRgb32(frame, w, h));
}
BENCHMARK(BM_FrameToRgbForDrawing)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
