#pragma once

// Frame pairs of realistic particle pictures with a known shift, made here rather than taken
// from anywhere: particles of Gaussian profile (integrated over each pixel, so that a particle
// of one pixel is as faint as a real one), 1 to 8 pixels across, darker or brighter than a
// background that varies slowly like a borescope's lighting, with sensor noise, an optional
// brightness change of the second frame, and the 5-bit grey levels of the capture cards.
#include "tracking/CalcThreadData.h"
#include "tracking/JobSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace particle_pictures {

struct Texture {
    int particles = 300;      // over the 320 by 240 picture (and as dense around it)
    double minDiameter = 1.0; // pixels, at 1/e^2 of the peak
    double maxDiameter = 8.0;
    bool bright = false; // brighter than the background, else darker
    double noise = 2.0;  // standard deviation of the sensor noise, grey levels of 255
    double gain = 1.0;   // brightness of the second frame relative to the first
    // Light falling off unevenly: the first frame this fraction brighter at the right edge
    // and darker at the left, the second darker at the bottom and brighter at the top.
    double unevenLight = 0.0;
    // The background's grey level (of 255) at the middle of the picture: the lamp falls off
    // to 0.7 of it towards the corners.
    double lamp = 130.0;
    std::uint32_t seed = 1;
    // Particles on a square grid of this many pixels instead of at random (0): a repeating
    // pattern, which a shift of more than half the period aliases.
    double period = 0.0;
    // Particles that overlap hide each other (the strongest one shows) rather than adding
    // up: a picture full of particles then stays within the grey levels.
    bool occlusion = false;
};

struct Pair {
    std::vector<std::uint16_t> first;
    std::vector<std::uint16_t> second;
};

namespace detail {

constexpr int kW = 320;
constexpr int kH = 240;

struct Dot {
    double x, y, sigma, amplitude;
};

// One frame as grey levels 0..255 (not yet rounded), rows top-down.
inline std::vector<double> Render(const std::vector<Dot>& dots, double dx, double dy, bool bright,
                                  bool occlusion, double lamp) {
    std::vector<double> grey(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) // a lamp's fall-off and a faint pattern of the well
            grey[std::size_t(y) * kW + x] =
                lamp - lamp / 130.0 * 40.0 * std::hypot(x - 160.0, y - 120.0) / 200.0 +
                6.0 * std::sin(x / 23.0) * std::cos(y / 31.0);
    const double root2 = std::sqrt(2.0);
    std::vector<double> ex, ey;
    std::vector<double> strongest(occlusion ? grey.size() : 0, 0.0);
    const double sign = bright ? 1.0 : -1.0;
    for (const Dot& d : dots) {
        const double cx = d.x + dx, cy = d.y + dy;
        const int reach = int(std::ceil(3.0 * d.sigma)) + 1;
        const int x0 = std::max(0, int(std::floor(cx)) - reach);
        const int x1 = std::min(kW - 1, int(std::floor(cx)) + reach);
        const int y0 = std::max(0, int(std::floor(cy)) - reach);
        const int y1 = std::min(kH - 1, int(std::floor(cy)) + reach);
        if (x0 > x1 || y0 > y1)
            continue;
        // The Gaussian integrated over each pixel, scaled so that a wide one peaks at 1.
        const double k = std::sqrt(std::numbers::pi / 2.0) * d.sigma;
        const auto spread = [&](int a0, int a1, double c, std::vector<double>& out) {
            out.assign(std::size_t(a1 - a0 + 1), 0.0);
            for (int a = a0; a <= a1; ++a)
                out[std::size_t(a - a0)] = k * (std::erf((a + 1 - c) / (root2 * d.sigma)) -
                                                std::erf((a - c) / (root2 * d.sigma)));
        };
        spread(x0, x1, cx, ex);
        spread(y0, y1, cy, ey);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double v = d.amplitude * ex[std::size_t(x - x0)] * ey[std::size_t(y - y0)];
                if (occlusion)
                    strongest[std::size_t(y) * kW + x] =
                        std::max(strongest[std::size_t(y) * kW + x], v);
                else
                    grey[std::size_t(y) * kW + x] += sign * v;
            }
    }
    for (std::size_t i = 0; i < strongest.size(); ++i)
        grey[i] += sign * strongest[i];
    return grey;
}

// As the capture cards deliver grey: 5-5-5 words, rows bottom-up. The light is `gain` times
// a slope of `rightward` from the left edge to the right one and of `downward` from the top
// to the bottom (each a fraction at the edges).
inline std::vector<std::uint16_t> Words(const std::vector<double>& grey, double gain, double noise,
                                        std::mt19937& rng, double rightward = 0.0,
                                        double downward = 0.0) {
    std::normal_distribution<double> n(0.0, noise > 0.0 ? noise : 1.0);
    std::vector<std::uint16_t> words(grey.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double light = gain * (1.0 + rightward * (x - (kW - 1) / 2.0) / (kW / 2.0)) *
                                 (1.0 + downward * (y - (kH - 1) / 2.0) / (kH / 2.0));
            const double g = grey[std::size_t(y) * kW + x] * light + (noise > 0.0 ? n(rng) : 0.0);
            const unsigned v = unsigned(std::clamp(std::lround(g), 0L, 255L)) >> 3;
            words[std::size_t(kH - 1 - y) * kW + x] = std::uint16_t(v << 10 | v << 5 | v);
        }
    return words;
}

} // namespace detail

// The pair: the second frame shows every particle moved by (dx, dy) pixels (x right, y down).
inline Pair MakePair(const Texture& t, double dx, double dy) {
    using namespace detail;
    std::mt19937 rng(t.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Particles also lie around the picture, so that they enter as others leave.
    const double margin = 24.0;
    const double area = (kW + 2 * margin) * (kH + 2 * margin) / double(kW * kH);
    std::vector<Dot> dots(std::size_t(t.particles * area));
    if (t.period > 0.0) {
        const int cols = int((kW + 2 * margin) / t.period),
                  rows = int((kH + 2 * margin) / t.period);
        dots.resize(std::size_t(cols * rows));
        for (int i = 0; i < cols * rows; ++i) {
            dots[std::size_t(i)].x = -margin + (i % cols) * t.period;
            dots[std::size_t(i)].y = -margin + (i / cols) * t.period;
        }
    }
    for (Dot& d : dots) {
        if (t.period <= 0.0) {
            d.x = -margin + unit(rng) * (kW + 2 * margin);
            d.y = -margin + unit(rng) * (kH + 2 * margin);
        }
        // A repeating pattern repeats exactly: all its particles alike.
        const bool alike = t.period > 0.0;
        d.sigma =
            (t.minDiameter + (alike ? 0.5 : unit(rng)) * (t.maxDiameter - t.minDiameter)) / 4.0;
        d.amplitude = 50.0 + 50.0 * (alike ? 0.5 : unit(rng));
    }
    Pair p;
    p.first = Words(Render(dots, 0.0, 0.0, t.bright, t.occlusion, t.lamp), 1.0, t.noise, rng,
                    t.unevenLight, 0.0);
    p.second = Words(Render(dots, dx, dy, t.bright, t.occlusion, t.lamp), t.gain, t.noise, rng, 0.0,
                     -t.unevenLight);
    return p;
}

// A calculation job of the pair with the default settings, the method and tone given, and
// frames one second apart.
inline CalcThreadData MakeJob(const Pair& pair, MeasureMethod method,
                              ParticleTone tone = ParticleTone::Dark) {
    CalcThreadData job;
    job.FirstFrame = pair.first;
    job.SecondFrame = pair.second;
    job.PixelBytes = std::uint32_t(pair.second.size() * 2);
    job.FirstTime = 1000;
    job.SecondTime = 2000;
    JobSettings settings;
    settings.Method = method;
    settings.Tone = tone;
    FillJob(job, settings);
    return job;
}

} // namespace particle_pictures
