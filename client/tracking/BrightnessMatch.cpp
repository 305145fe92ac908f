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

// How many pixels of an area lie below one level and on it.
struct LevelCounts {
    std::int64_t below = 0;
    std::int64_t here = 0;
};

// The pixels of one row below and on each of `levels`, added to `counts`.
template <std::size_t N>
void CountRow(const std::uint16_t* words, int count, const std::array<int, N>& levels,
              std::array<LevelCounts, N>& counts) {
    int i = 0;
    std::array<std::uint32_t, N> rowBelow{};
    std::array<std::uint32_t, N> rowHere{};
#if defined(__SSE2__)
    // Eight pixels at a time in 16-bit lanes: each lane counts at most one in eight pixels
    // of a row, far below its limit.
    const __m128i channel = _mm_set1_epi16(31);
    __m128i targets[N];
    __m128i lanesBelow[N];
    __m128i lanesHere[N];
    for (std::size_t k = 0; k < N; ++k) {
        targets[k] = _mm_set1_epi16(static_cast<short>(levels[k]));
        lanesBelow[k] = _mm_setzero_si128();
        lanesHere[k] = _mm_setzero_si128();
    }
    for (; i + 8 <= count; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        const __m128i lum =
            _mm_add_epi16(_mm_add_epi16(_mm_and_si128(_mm_srli_epi16(w, 10), channel),
                                        _mm_and_si128(_mm_srli_epi16(w, 5), channel)),
                          _mm_and_si128(w, channel));
        // A compare gives -1 in a lane that holds: subtracting it counts one.
        for (std::size_t k = 0; k < N; ++k) {
            lanesBelow[k] = _mm_sub_epi16(lanesBelow[k], _mm_cmplt_epi16(lum, targets[k]));
            lanesHere[k] = _mm_sub_epi16(lanesHere[k], _mm_cmpeq_epi16(lum, targets[k]));
        }
    }
    const auto sum = [](__m128i lanes) {
        // Pairs of lanes summed into 32-bit lanes, then those four.
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        const __m128i two = _mm_add_epi32(pairs, _mm_srli_si128(pairs, 8));
        return static_cast<std::uint32_t>(
            _mm_cvtsi128_si32(_mm_add_epi32(two, _mm_srli_si128(two, 4))));
    };
    for (std::size_t k = 0; k < N; ++k) {
        rowBelow[k] = sum(lanesBelow[k]);
        rowHere[k] = sum(lanesHere[k]);
    }
#endif
    for (; i < count; ++i) {
        const int lv = Luminance(words[i]);
        for (std::size_t k = 0; k < N; ++k) {
            rowBelow[k] += lv < levels[k] ? 1u : 0u;
            rowHere[k] += lv == levels[k] ? 1u : 0u;
        }
    }
    for (std::size_t k = 0; k < N; ++k) {
        counts[k].below += rowBelow[k];
        counts[k].here += rowHere[k];
    }
}

// The pixels of the area below and on each of `levels`, in one pass; returns the pixels
// counted.
template <std::size_t N>
std::int64_t CountAround(const FramePixels& frame, const TrackRect& area,
                         const std::array<int, N>& levels, std::array<LevelCounts, N>& counts) {
    std::int64_t n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        int columns = 0;
        const std::uint16_t* row = RowWords(frame, y, &columns);
        const int count = std::min(area.right, columns) - area.left;
        if (count <= 0)
            continue;
        CountRow(row + area.left, count, levels, counts);
        n += count;
    }
    return n;
}

// Whether `level` is the median's level of `n` pixels with `c` below and on it: fewer than
// half below it, and with those on it at least half (so it holds pixels). Then *median
// receives the median interpolated within it, as MedianOf gives it.
bool Proves(int level, const LevelCounts& c, std::int64_t n, double* median) {
    if (n <= 0 || !(double(c.below) < n / 2.0) || !(double(c.below + c.here) >= n / 2.0))
        return false;
    *median = Interpolated(level, c.below, c.here, n);
    return true;
}

// The level a median (as MedianOf gives it) lies on, within the levels.
int LevelOf(double median) {
    return std::clamp(int(std::ceil(median - 0.5)), 0, kLevels - 1);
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
            std::array<LevelCounts, 1> counts{};
            const std::int64_t n = CountAround(frame, area, std::array<int, 1>{guess}, counts);
            double median = 0.0;
            if (Proves(guess, counts[0], n, &median))
                return median;
            if (double(counts[0].below) >= n / 2.0)
                --guess;
            else
                ++guess;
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

void Medians(const FramePixels& frame, const TrackRect& crop, FrameMedians& out,
             const FrameMedians* guess) {
    const RegionLayout layout = LayRegions(crop);
    const std::size_t count = std::size_t(layout.columns * layout.rows);
    const auto region = [&layout](std::size_t i) {
        return layout.Region(int(i) % layout.columns, int(i) / layout.columns);
    };
    // The levels the medians are expected on: the guess's, else those of every sixteenth row.
    std::array<int, kMostColumns * kMostRows> levels{};
    int cropLevel = 0;
    if (guess && guess->regions.size() == count && guess->crop >= 0.0) {
        for (std::size_t i = 0; i < count; ++i)
            levels[i] = LevelOf(guess->regions[i]);
        cropLevel = LevelOf(guess->crop);
    } else {
        Histogram crops{};
        std::int64_t sampled = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Histogram sample{};
            const std::int64_t n = CountLevels(frame, region(i), 16, sample);
            levels[i] = n > 0 ? MedianLevel(sample, n) : 0;
            for (std::size_t level = 0; level < crops.size(); ++level)
                crops[level] += sample[level];
            sampled += n;
        }
        cropLevel = sampled > 0 ? MedianLevel(crops, sampled) : 0;
    }
    // One counting pass over each region proves its level and adds to the proof of the
    // crop's (the regions cover the crop without overlap); a level not proven is read from
    // the full histogram, as the median of every level counted.
    out.regions.assign(count, -1.0);
    LevelCounts cropCounts;
    std::int64_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TrackRect area = region(i);
        LevelCounts own;
        std::int64_t counted = 0;
        if (levels[i] == cropLevel) {
            std::array<LevelCounts, 1> c{};
            counted = CountAround(frame, area, std::array<int, 1>{cropLevel}, c);
            own = c[0];
            cropCounts.below += c[0].below;
            cropCounts.here += c[0].here;
        } else {
            std::array<LevelCounts, 2> c{};
            counted = CountAround(frame, area, std::array<int, 2>{levels[i], cropLevel}, c);
            own = c[0];
            cropCounts.below += c[1].below;
            cropCounts.here += c[1].here;
        }
        n += counted;
        if (counted > 0 && !Proves(levels[i], own, counted, &out.regions[i])) {
            Histogram histogram{};
            out.regions[i] = MedianOf(histogram, CountLevels(frame, area, 1, histogram));
        }
    }
    out.crop = -1.0;
    if (n > 0 && !Proves(cropLevel, cropCounts, n, &out.crop)) {
        Histogram histogram{};
        out.crop = MedianOf(histogram, CountLevels(frame, layout.area, 1, histogram));
    }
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
    // The place between the columns' centres depends on x alone: worked out once per column
    // of the frame, not once per pixel.
    const std::size_t width = std::size_t(std::max(frame.width, 0));
    std::vector<int> lowerColumn(width);
    std::vector<double> towardsNext(width);
    for (std::size_t x = 0; x < width; ++x)
        towardsNext[x] =
            between(double(x) + 0.5 - a.left, regionWidth, regions.columns, &lowerColumn[x]);
    std::vector<double> rowGains(std::size_t(regions.columns));
    for (int y = 0; y < frame.height; ++y) {
        int columns = 0;
        const std::uint16_t* words = RowWords(frame, y, &columns);
        columns = std::min(columns, int(width));
        if (columns <= 0)
            continue;
        int r0 = 0;
        const double fy = between(y + 0.5 - a.top, regionHeight, regions.rows, &r0);
        const int r1 = std::min(r0 + 1, regions.rows - 1);
        for (int c = 0; c < regions.columns; ++c)
            rowGains[std::size_t(c)] = gainAt(c, r0) * (1.0 - fy) + gainAt(c, r1) * fy;
        std::uint16_t* target = out.data() + (words - frame.words);
        for (int x = 0; x < columns; ++x) {
            const int c0 = lowerColumn[std::size_t(x)];
            const double fx = towardsNext[std::size_t(x)];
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
