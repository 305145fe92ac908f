// The camera's per-picture work: one delivered picture cropped, scaled and converted to a
// 320 by 240 5-5-5 frame. YUYV is what most borescopes deliver and is read directly; RGB24 is
// what libv4l2 makes of MJPEG and the rest. Each benchmark checks its frame against the
// colour of the picture: a wrong frame is an error, not a figure.
#include "devices/CameraConverter.h"

#include "BenchCheck.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {
using bench::Check;

// A picture of one colour with a fine pattern in its brightness, so that the means are taken
// over pixels that differ, as in a real picture.
std::vector<std::uint8_t> Picture(const DeliveredFormat& format) {
    const int pixelBytes = format.layout == PixelLayout::Yuyv ? 2 : 3;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(format.width) * format.height *
                                    pixelBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (format.layout == PixelLayout::Yuyv)
            bytes[i] = i % 2 ? 128 : static_cast<std::uint8_t>(i % 4 ? 120 : 112);
        else
            bytes[i] = static_cast<std::uint8_t>(i % 6 < 3 ? 124 : 116);
    }
    return bytes;
}

void Convert(benchmark::State& state, PixelLayout layout, int width, int height) {
    const DeliveredFormat format{layout, width, height, 0};
    const CameraConverter converter(format);
    const auto picture = Picture(format);
    std::vector<std::uint16_t> pixels;
    bool ok = true;
    for (auto _ : state) {
        ok = converter.Convert(picture.data(), picture.size(), pixels) && ok;
        benchmark::DoNotOptimize(pixels.data());
    }
    // Every frame pixel mid grey (the pattern may tip a channel over a 5-bit step).
    const auto near = [](std::uint16_t a, std::uint16_t b) {
        for (int shift : {0, 5, 10})
            if (std::abs(((a >> shift) & 31) - ((b >> shift) & 31)) > 1)
                return false;
        return true;
    };
    const std::uint16_t grey = Pack555(120, 120, 120);
    ok = ok && pixels.size() == std::size_t(320 * 240) &&
         std::all_of(pixels.begin(), pixels.end(), [&](std::uint16_t p) { return near(p, grey); });
    Check(state, ok, "the frame is not the picture's colour");
}

void BM_Yuyv640x480(benchmark::State& state) {
    Convert(state, PixelLayout::Yuyv, 640, 480);
}
BENCHMARK(BM_Yuyv640x480)->Unit(benchmark::kMicrosecond);

void BM_Rgb24_640x480(benchmark::State& state) {
    Convert(state, PixelLayout::Rgb24, 640, 480);
}
BENCHMARK(BM_Rgb24_640x480)->Unit(benchmark::kMicrosecond);

void BM_Rgb24_1280x720(benchmark::State& state) {
    Convert(state, PixelLayout::Rgb24, 1280, 720);
}
BENCHMARK(BM_Rgb24_1280x720)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv);
}
