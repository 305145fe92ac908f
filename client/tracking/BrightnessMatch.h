#pragma once

#include "tracking/ParticleDetection.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Brightness of the frames and its match between the two frames of a pair. A camera's
// automatic exposure or a flickering lamp makes the whole second picture a little darker or
// brighter; the difference method would then mark the background itself as one huge
// particle. So before the masks are marked, the second frame is scaled to the first one's
// brightness, judged by the median of the crop, which the particles hardly move: the
// particles' ground. Where the light falls off differently in the two frames (a lamp that
// moved, a shadow), one gain cannot match the whole crop: the gain is then taken region by
// region and follows the light smoothly between the regions' centres.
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
// The same gain from the two crops' medians (CropMedian), for a caller that needs them too.
double GainOfMedians(double firstMedian, double secondMedian);

// The gains of the crop's regions: `columns` by `rows` regions of equal size, row by row from
// the top left. Empty when the crop is matched by one gain.
struct RegionGains {
    TrackRect area;
    int columns = 0;
    int rows = 0;
    std::vector<double> gains;
};

// How the crop (cut to the frame) is divided into regions: at most 4 by 3, each at least 48
// pixels wide and high, unless the crop is smaller.
struct RegionLayout {
    TrackRect area;
    int columns = 1;
    int rows = 1;
    // Region c, r: of equal size, together covering the area without overlap.
    TrackRect Region(int c, int r) const;
};
RegionLayout LayRegions(const TrackRect& crop);

// The medians (as CropMedian takes them) of the crop and of each of its regions, row by row
// from the top left, of one frame. `guess`, when given, holds medians of the same crop
// expected near these (the pair's other frame, the previous pair's): a median on the level
// of its guess is proven by one quick counting pass, the others are counted level by level.
// The medians are the same with any guess or none.
struct FrameMedians {
    double crop = -1.0;
    std::vector<double> regions;
};
void Medians(const FramePixels& frame, const TrackRect& crop, FrameMedians& out,
             const FrameMedians* guess = nullptr);

// Whether the regions of the crop need gains of their own, and if so their gains into `out`:
// when the regions' gains (each the ratio of the region's medians in the two frames, as Gain
// takes it) spread by more than twice kTolerance. A region too dark to judge takes `gain`,
// the crop's. Frames whose light differs evenly, by one gain, are left to that gain.
bool RegionalGains(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                   double gain, RegionGains& out);
// The same from the frames' medians (Medians of the same crop).
bool RegionalGains(const FrameMedians& first, const FrameMedians& second, const TrackRect& crop,
                   double gain, RegionGains& out);

// The frame's words scaled as Scale does, each pixel by the gain that the regions' gains
// give at its place: between the regions' centres interpolated, beyond them the nearest's.
void ScaleRegions(FramePixels& frame, const RegionGains& regions, std::vector<std::uint16_t>& out);

// The frame's words with each channel multiplied by `gain`, rounded and held at most 31
// (the top bit kept), into `out`; `frame` then reads them.
void Scale(FramePixels& frame, double gain, std::vector<std::uint16_t>& out);

// The row of frame words that holds picture row y (counted from the top), and how many of its
// columns the frame holds (0 when none): the frame's rows are stored bottom-up.
// Inline: every counting pass asks it for each row.
inline const std::uint16_t* RowWords(const FramePixels& frame, int y, int* columns) {
    *columns = 0;
    if (!frame.words || frame.width <= 0 || frame.height <= 0)
        return nullptr;
    const std::int64_t row = static_cast<std::int64_t>(frame.height) - 1 - y;
    if (row < 0)
        return nullptr;
    const std::int64_t start = row * frame.width;
    if (start >= static_cast<std::int64_t>(frame.count))
        return nullptr;
    *columns = static_cast<int>(
        std::min<std::int64_t>(frame.width, static_cast<std::int64_t>(frame.count) - start));
    return frame.words + start;
}

} // namespace BrightnessMatch
