#pragma once

#include "tracking/ParticleDetection.h"

#include <cstdint>
#include <vector>

// Brightness of the frames and its match between the two frames of a pair. A camera's
// automatic exposure or a flickering lamp makes the whole second picture a little darker or
// brighter; the difference method would then mark the background itself as one huge
// particle. So before the masks are marked, the second frame is scaled to the first one's
// brightness, judged by the median of the crop, which the particles hardly move.
namespace BrightnessMatch {

// The three 5-bit channels of a 5-5-5 word summed: 0 to 93. The detection compares words as
// plain numbers; brightness is judged on the channels.
inline int Luminance(std::uint16_t word) {
    return ((word >> 10) & 31) + ((word >> 5) & 31) + (word & 31);
}

// Changes of the median up to this fraction are left alone: noise and the particles' own
// movement shift it by far less, and a frame left alone measures exactly as before.
inline constexpr double kTolerance = 0.03;

// The median luminance of the crop, interpolated within its level so that it moves smoothly
// with the brightness; -1 when the crop holds no pixel of the frame.
double CropMedian(const FramePixels& frame, const TrackRect& crop);

// The gain that brings `second` to `first`'s brightness: the ratio of the crops' medians,
// within 1/4 to 4; exactly 1 when they differ by no more than kTolerance, or when either
// frame is too dark to tell.
double Gain(const FramePixels& first, const FramePixels& second, const TrackRect& crop);

// The frame's words with each channel multiplied by `gain`, rounded and held at most 31
// (the top bit kept), into `out`; `frame` then reads them.
void Scale(FramePixels& frame, double gain, std::vector<std::uint16_t>& out);

// The row of frame words that holds picture row y (counted from the top), and how many of its
// columns the frame holds (0 when none): the frame's rows are stored bottom-up.
const std::uint16_t* RowWords(const FramePixels& frame, int y, int* columns);

} // namespace BrightnessMatch
