#include "tracking/BrightnessMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BrightnessMatch {

namespace {
constexpr int kLevels = 3 * 31 + 1;
// Below this median (4 of 31 in each channel) the ground is too dark to judge: its few
// levels, a step of a quarter and more, give a ratio that says nothing of the particles'
// brightness (bright particles on a dark ground read backwards under a gain of 1.6 taken
// from levels 2 and 3), and a change of its light is too small to mark anything.
constexpr double kDarkest = 12.0;
} // namespace

const std::uint16_t* RowWords(const FramePixels& frame, int y, int* columns) {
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

namespace {

using Histogram = std::array<std::int64_t, kLevels>;

// Counts the levels of every `step`-th row of the area into `histogram`; returns the pixels
// counted.
std::int64_t CountLevels(const FramePixels& frame, const TrackRect& area, int step,
                         Histogram& histogram) {
    // Eight histograms, each taking every eighth pixel, summed at the end: most pixels of a
    // frame share a few levels, and one histogram would make each count wait for the last.
    constexpr std::size_t kParts = 8;
    std::array<std::array<std::uint32_t, kLevels>, kParts> parts{};
    // A row's levels are worked out first, in a loop the compiler turns into vector code.
    std::array<std::uint8_t, kFrameWidth> levels{};
    std::int64_t n = 0;
    for (int y = area.top; y < area.bottom; y += step) {
        int columns = 0;
        const std::uint16_t* row = RowWords(frame, y, &columns);
        const int end = std::min(area.right, columns);
        const int count = end - area.left;
        if (count <= 0)
            continue;
        const std::uint16_t* words = row + area.left;
        for (int i = 0; i < count; ++i)
            levels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Luminance(words[i]));
        int i = 0;
        for (; i + int(kParts) <= count; i += int(kParts))
            for (std::size_t p = 0; p < kParts; ++p)
                ++parts[p][levels[static_cast<std::size_t>(i) + p]];
        for (; i < count; ++i)
            ++parts[0][levels[static_cast<std::size_t>(i)]];
        n += count;
    }
    for (std::size_t level = 0; level < histogram.size(); ++level)
        for (const auto& part : parts)
            histogram[level] += part[level];
    return n;
}

// The median's level of `n` counted pixels: the first level that holds pixels and reaches
// half of them.
int MedianLevel(const Histogram& histogram, std::int64_t n) {
    std::int64_t below = 0;
    for (int level = 0; level < kLevels; ++level) {
        const std::int64_t here = histogram[static_cast<std::size_t>(level)];
        if (below + here >= n / 2.0 && here > 0)
            return level;
        below += here;
    }
    return kLevels - 1;
}

// The median interpolated within its level: `below` pixels lie under the level, `here` on it.
double Interpolated(int level, std::int64_t below, std::int64_t here, std::int64_t n) {
    return level - 0.5 + (n / 2.0 - double(below)) / double(here);
}

// The interpolated median of `n` counted pixels from their histogram; -1 when none.
double MedianOf(const Histogram& histogram, std::int64_t n) {
    if (n == 0)
        return -1.0;
    const int level = MedianLevel(histogram, n);
    std::int64_t below = 0;
    for (int l = 0; l < level; ++l)
        below += histogram[static_cast<std::size_t>(l)];
    return Interpolated(level, below, histogram[static_cast<std::size_t>(level)], n);
}

// The pixels of one row below `level` and on it, added to *below and *here.
void CountRow(const std::uint16_t* words, int count, int level, std::int64_t* below,
              std::int64_t* here) {
    int i = 0;
    std::uint32_t rowBelow = 0;
    std::uint32_t rowHere = 0;
#if defined(__SSE2__)
    // Eight pixels at a time in 16-bit lanes: each lane counts at most one in eight pixels
    // of a row, far below its limit.
    const __m128i channel = _mm_set1_epi16(31);
    const __m128i target = _mm_set1_epi16(static_cast<short>(level));
    __m128i lanesBelow = _mm_setzero_si128();
    __m128i lanesHere = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        const __m128i lum =
            _mm_add_epi16(_mm_add_epi16(_mm_and_si128(_mm_srli_epi16(w, 10), channel),
                                        _mm_and_si128(_mm_srli_epi16(w, 5), channel)),
                          _mm_and_si128(w, channel));
        // A compare gives -1 in a lane that holds: subtracting it counts one.
        lanesBelow = _mm_sub_epi16(lanesBelow, _mm_cmplt_epi16(lum, target));
        lanesHere = _mm_sub_epi16(lanesHere, _mm_cmpeq_epi16(lum, target));
    }
    const auto sum = [](__m128i lanes) {
        alignas(16) std::uint16_t v[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(v), lanes);
        return std::uint32_t(v[0]) + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    };
    rowBelow = sum(lanesBelow);
    rowHere = sum(lanesHere);
#endif
    for (; i < count; ++i) {
        const int lv = Luminance(words[i]);
        rowBelow += lv < level ? 1u : 0u;
        rowHere += lv == level ? 1u : 0u;
    }
    *below += rowBelow;
    *here += rowHere;
}

// The pixels of the area below `level` and on it, in one pass; returns the pixels counted.
std::int64_t CountAround(const FramePixels& frame, const TrackRect& area, int level,
                         std::int64_t* below, std::int64_t* here) {
    std::int64_t n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        int columns = 0;
        const std::uint16_t* row = RowWords(frame, y, &columns);
        const int count = std::min(area.right, columns) - area.left;
        if (count <= 0)
            continue;
        CountRow(row + area.left, count, level, below, here);
        n += count;
    }
    return n;
}

} // namespace

double CropMedian(const FramePixels& frame, const TrackRect& crop) {
    const TrackRect area = ClampToFrame(crop);
    // The median of every sixteenth row is almost always the median's level, or next to it.
    // One counting pass proves a level (the pixels below it are fewer than half, and with
    // those on it they reach half) or tells on which side the median lies, which costs far
    // less than a histogram of every pixel; when a few steps prove nothing, the whole
    // histogram decides.
    Histogram sample{};
    const std::int64_t sampled = CountLevels(frame, area, 16, sample);
    if (sampled > 0) {
        int guess = MedianLevel(sample, sampled);
        for (int step = 0; step < 4 && guess >= 0 && guess < kLevels; ++step) {
            std::int64_t below = 0;
            std::int64_t here = 0;
            const std::int64_t n = CountAround(frame, area, guess, &below, &here);
            if (below >= n / 2.0)
                --guess;
            else if (below + here < n / 2.0)
                ++guess;
            else // below under half and below + here at least half: here holds pixels
                return Interpolated(guess, below, here, n);
        }
    }
    Histogram histogram{};
    return MedianOf(histogram, CountLevels(frame, area, 1, histogram));
}

namespace {

// The ratio of two medians within 1/4 to 4, or `dark` when either is too dark to tell.
double MedianRatio(double a, double b, double dark) {
    if (a < kDarkest || b < kDarkest)
        return dark;
    return std::clamp(a / b, 0.25, 4.0);
}

// Regions at least this many pixels wide and high: smaller ones hold too few pixels for a
// steady median, and a particle would move it.
constexpr int kRegionSide = 48;
constexpr int kMostColumns = 4;
constexpr int kMostRows = 3;

} // namespace

double Gain(const FramePixels& first, const FramePixels& second, const TrackRect& crop) {
    return GainOfMedians(CropMedian(first, crop), CropMedian(second, crop));
}

double GainOfMedians(double firstMedian, double secondMedian) {
    const double gain = MedianRatio(firstMedian, secondMedian, 1.0);
    return std::fabs(gain - 1.0) <= kTolerance ? 1.0 : gain;
}

RegionLayout LayRegions(const TrackRect& crop) {
    RegionLayout layout;
    layout.area = ClampToFrame(crop);
    layout.columns =
        std::clamp((layout.area.right - layout.area.left) / kRegionSide, 1, kMostColumns);
    layout.rows = std::clamp((layout.area.bottom - layout.area.top) / kRegionSide, 1, kMostRows);
    return layout;
}

TrackRect RegionLayout::Region(int c, int r) const {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    return TrackRect{area.left + width * c / columns, area.top + height * r / rows,
                     area.left + width * (c + 1) / columns, area.top + height * (r + 1) / rows};
}

void Medians(const FramePixels& frame, const TrackRect& crop, FrameMedians& out) {
    const RegionLayout layout = LayRegions(crop);
    out.regions.clear();
    // The regions cover the crop without overlap, so the crop's histogram is theirs summed:
    // every median is read from full counts, as CropMedian reads them when it must.
    Histogram crops{};
    std::int64_t n = 0;
    for (int r = 0; r < layout.rows; ++r)
        for (int c = 0; c < layout.columns; ++c) {
            Histogram histogram{};
            const std::int64_t counted = CountLevels(frame, layout.Region(c, r), 1, histogram);
            out.regions.push_back(MedianOf(histogram, counted));
            for (std::size_t level = 0; level < crops.size(); ++level)
                crops[level] += histogram[level];
            n += counted;
        }
    out.crop = MedianOf(crops, n);
}

bool RegionalGains(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                   double gain, RegionGains& out) {
    FrameMedians a, b;
    Medians(first, crop, a);
    Medians(second, crop, b);
    return RegionalGains(a, b, crop, gain, out);
}

bool RegionalGains(const FrameMedians& first, const FrameMedians& second, const TrackRect& crop,
                   double gain, RegionGains& out) {
    out.gains.clear();
    const RegionLayout layout = LayRegions(crop);
    out.area = layout.area;
    out.columns = layout.columns;
    out.rows = layout.rows;
    const std::size_t count = std::size_t(layout.columns * layout.rows);
    if (count < 2 || first.regions.size() != count || second.regions.size() != count)
        return false;
    double least = 4.0, most = 0.25;
    for (std::size_t i = 0; i < count; ++i) {
        const double g = MedianRatio(first.regions[i], second.regions[i], gain);
        out.gains.push_back(g);
        least = std::min(least, g);
        most = std::max(most, g);
    }
    if (most - least <= 2.0 * kTolerance) {
        out.gains.clear();
        return false;
    }
    return true;
}

namespace {
// std::lround without the library call, which three per pixel make the larger part of
// scaling a frame region by region: halves away from zero, the same for every value.
long RoundToNearest(double v) {
    if (!(v >= 0.0 && v < 1e15))
        return std::lround(v);
    const double whole = std::trunc(v);
    return long(whole) + (v - whole >= 0.5 ? 1 : 0);
}
} // namespace

void ScaleRegions(FramePixels& frame, const RegionGains& regions, std::vector<std::uint16_t>& out) {
    const TrackRect& a = regions.area;
    const double regionWidth = double(a.right - a.left) / regions.columns;
    const double regionHeight = double(a.bottom - a.top) / regions.rows;
    // Where a place lies between the regions' centres: the lower one and the fraction
    // towards the next, held at the outer centres.
    const auto between = [](double at, double size, int count, int* lower) {
        const double f = std::clamp(at / size - 0.5, 0.0, double(count - 1));
        *lower = std::min(int(f), count - 2 < 0 ? 0 : count - 2);
        return count > 1 ? f - *lower : 0.0;
    };
    const auto gainAt = [&regions](int c, int r) {
        return regions.gains[std::size_t(r * regions.columns + c)];
    };
    out.assign(frame.words, frame.words + frame.count);
    std::vector<double> rowGains(std::size_t(regions.columns));
    for (int y = 0; y < frame.height; ++y) {
        int columns = 0;
        const std::uint16_t* words = RowWords(frame, y, &columns);
        if (columns <= 0)
            continue;
        int r0 = 0;
        const double fy = between(y + 0.5 - a.top, regionHeight, regions.rows, &r0);
        const int r1 = std::min(r0 + 1, regions.rows - 1);
        for (int c = 0; c < regions.columns; ++c)
            rowGains[std::size_t(c)] = gainAt(c, r0) * (1.0 - fy) + gainAt(c, r1) * fy;
        std::uint16_t* target = out.data() + (words - frame.words);
        for (int x = 0; x < columns; ++x) {
            int c0 = 0;
            const double fx = between(x + 0.5 - a.left, regionWidth, regions.columns, &c0);
            const int c1 = std::min(c0 + 1, regions.columns - 1);
            const double g =
                rowGains[std::size_t(c0)] * (1.0 - fx) + rowGains[std::size_t(c1)] * fx;
            const auto scale = [g](unsigned channel) {
                return unsigned(std::min(31L, RoundToNearest(channel * g)));
            };
            const std::uint16_t w = words[x];
            target[x] = std::uint16_t((w & 0x8000u) | scale((w >> 10) & 31u) << 10 |
                                      scale((w >> 5) & 31u) << 5 | scale(w & 31u));
        }
    }
    frame.words = out.data();
}

void Scale(FramePixels& frame, double gain, std::vector<std::uint16_t>& out) {
    std::array<std::uint16_t, 32> channel{};
    for (int c = 0; c < 32; ++c)
        channel[static_cast<std::size_t>(c)] =
            static_cast<std::uint16_t>(std::min(31L, std::lround(c * gain)));
    out.resize(frame.count);
    for (std::size_t i = 0; i < frame.count; ++i) {
        const std::uint16_t w = frame.words[i];
        out[i] = static_cast<std::uint16_t>((w & 0x8000u) | channel[(w >> 10) & 31] << 10 |
                                            channel[(w >> 5) & 31] << 5 | channel[w & 31]);
    }
    frame.words = out.data();
}

} // namespace BrightnessMatch
