#pragma once

#include <cstdint>
#include <vector>

// Geometry shared by detection, matching and the result image. Plain C++: the calculation is
// the hot path and carries no Qt.

// The masks and the result image are always 320 columns by 240 rows.
inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 240;
// Neither particle list ever holds more than this many particles.
inline constexpr int kMaxParticles = 256;

// An axis-parallel rectangle in frame coordinates (x to the right, y downwards), right and
// bottom one past the last column and row covered. Used for particles and the crop rectangle.
struct TrackRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Area() const { return (right - left) * (bottom - top); }
    // Integer halves, truncated toward zero.
    std::int32_t CenterX() const { return (left + right) / 2; }
    std::int32_t CenterY() const { return (top + bottom) / 2; }
    // Right and bottom exclusive: the crop test and the seed test of the detection.
    bool Contains(std::int32_t x, std::int32_t y) const {
        return left <= x && x < right && top <= y && y < bottom;
    }
    // Right and bottom inclusive: the matching's test, which also accepts the column just
    // right of and the row just below the rectangle.
    bool Touches(std::int32_t x, std::int32_t y) const {
        return left <= x && x <= right && top <= y && y <= bottom;
    }
    friend bool operator==(const TrackRect&, const TrackRect&) = default;
};

using Particle = TrackRect;
using ParticleList = std::vector<Particle>;

// The whole frame, the default crop rectangle.
inline constexpr TrackRect kFullFrame{0, 0, kFrameWidth, kFrameHeight};

// The rectangle cut to the frame; an inverted one becomes empty.
TrackRect ClampToFrame(const TrackRect& r);
