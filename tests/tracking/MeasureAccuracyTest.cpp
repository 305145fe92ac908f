// Both measuring methods on pairs of realistic particle pictures with a known shift: dark and
// bright particles, sparse and dense, with and without a brightness change of the second frame.
#include "tracking/BrightnessMatch.h"
#include "tracking/Calculation.h"
#include "tracking/JobSettings.h"

#include "ParticlePictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>

namespace {

using particle_pictures::MakePair;
using particle_pictures::Pair;
using particle_pictures::Texture;

struct Shift {
    double dx = 0.0;
    double dy = 0.0;
};

Shift Toward(double length, double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    return {length * std::sin(r), -length * std::cos(r)}; // clockwise from the top
}

CalcThreadData Job(const Pair& pair, MeasureMethod method, ParticleTone tone) {
    return particle_pictures::MakeJob(pair, method, tone);
}

// How far the measured displacement is off: its length as a fraction of the true one, and
// its direction in degrees.
struct Error {
    double length = 0.0;
    double degrees = 0.0;
};

Error Compare(const CalcThreadData& job, const Shift& truth) {
    const double want = std::hypot(truth.dx, truth.dy);
    const double got = std::hypot(job.MeanDx, job.MeanDy);
    const double angle = std::atan2(job.MeanDx * truth.dy - job.MeanDy * truth.dx,
                                    job.MeanDx * truth.dx + job.MeanDy * truth.dy) *
                         180.0 / std::numbers::pi;
    return {std::fabs(got - want) / want, std::fabs(angle)};
}

struct Seeding {
    const char* name;
    int particles;
    bool occlusion = false;
};
constexpr Seeding kSparse{"sparse", 60};
constexpr Seeding kDense{"dense", 1500};
// A picture full of particles, overlapping and hiding each other.
constexpr Seeding kPacked{"packed", 5000, true};

// One pair of the difference method moved 8 px, made from `t` with the seeding, tone and
// gain given, and measured with the tone set right (or as `measuredAs` says): the job, its
// error and the case in words.
struct EightPixelRun {
    CalcThreadData job;
    Error error;
    std::string what;
};
EightPixelRun EightPixels(Texture t, const Seeding& seeding, bool bright, double gain,
                          double direction, CalcWorkspace& ws,
                          std::optional<ParticleTone> measuredAs = std::nullopt) {
    t.particles = seeding.particles;
    // Particles the detection sees (MinSize 5) and that move more than their own diameter,
    // as the difference method needs.
    t.minDiameter = 2.0;
    t.maxDiameter = 6.0;
    t.bright = bright;
    t.gain = gain;
    const Shift truth = Toward(8.0, direction);
    CalcThreadData job =
        Job(MakePair(t, truth.dx, truth.dy), MeasureMethod::Particles,
            measuredAs.value_or(bright ? ParticleTone::Bright : ParticleTone::Dark));
    RunCalculation(job, ws);
    const Error e = Compare(job, truth);
    return {job, e,
            std::string(seeding.name) + (bright ? " bright" : " dark") + " gain " +
                std::to_string(gain) + " towards " + std::to_string(direction)};
}

// Within 5 % and 3 degrees of the true shift.
void ExpectWithin(const EightPixelRun& run) {
    EXPECT_LE(run.error.length, 0.05)
        << run.what << ": " << run.job.MeanDx << ", " << run.job.MeanDy << " from "
        << run.job.Matches << " matches";
    EXPECT_LE(run.error.degrees, 3.0) << run.what;
}

} // namespace

// The correlation method from one pixel up, in every combination the camera may give, also
// on a picture full of particles: within 5 % and 3 degrees, with a peak that stands out and
// most sub-windows agreeing, and not marked below resolution.
TEST(MeasureAccuracy, CorrelationFindsSmallShiftsOfEveryKindOfTexture) {
    int worstLength = 0, n = 0;
    double worst = 0.0;
    CalcWorkspace ws;
    // The brightness of the second frame takes its three values in turn.
    const double gains[] = {1.0, 0.9, 1.1};
    for (const Seeding seeding : {kSparse, kDense, kPacked})
        for (const bool bright : {false, true})
            for (const double length : {1.0, 1.5, 2.0, 3.0, 5.0})
                for (const double direction : {20.0, 135.0, 250.0}) {
                    const double gain = gains[n % 3];
                    Texture t;
                    t.particles = seeding.particles;
                    t.occlusion = seeding.occlusion;
                    t.bright = bright;
                    t.gain = gain;
                    t.seed = std::uint32_t(++n);
                    const Shift truth = Toward(length, direction);
                    CalcThreadData job =
                        Job(MakePair(t, truth.dx, truth.dy), MeasureMethod::Correlation,
                            ParticleTone::Dark); // the tone is the difference method's
                    RunCalculation(job, ws);
                    const Error e = Compare(job, truth);
                    const std::string what =
                        std::string(seeding.name) + (bright ? " bright" : " dark") + " gain " +
                        std::to_string(gain) + " shift " + std::to_string(length) + " towards " +
                        std::to_string(direction);
                    EXPECT_LE(e.length, 0.05) << what << ": " << job.MeanDx << ", " << job.MeanDy;
                    EXPECT_LE(e.degrees, 3.0) << what;
                    EXPECT_GE(job.PeakRatio, 1.5) << what;
                    EXPECT_GE(job.Matches, job.Windows / 2) << what;
                    EXPECT_EQ(job.Windows, 12) << what;
                    EXPECT_EQ(job.Verdict, PairVerdict::Resolved) << what;
                    if (e.length > worst) {
                        worst = e.length;
                        worstLength = n;
                    }
                }
    RecordProperty("worst length error",
                   std::to_string(worst) + " in case " + std::to_string(worstLength));
}

// The difference method with the particles' tone set right, at a shift of 8 pixels: within
// 5 % and 3 degrees, also when the second frame is 10 % darker or brighter.
TEST(MeasureAccuracy, DifferenceMethodWithTheRightToneAtEightPixels) {
    CalcWorkspace ws;
    std::uint32_t seed = 100;
    for (const Seeding seeding : {kSparse, Seeding{"dense", 600}})
        for (const bool bright : {false, true})
            for (const double gain : {1.0, 0.9, 1.1})
                for (const double direction : {20.0, 135.0, 250.0}) {
                    Texture t;
                    t.seed = ++seed;
                    const EightPixelRun run = EightPixels(t, seeding, bright, gain, direction, ws);
                    ExpectWithin(run);
                    EXPECT_NE(run.job.BrightnessGain == 1.0, gain != 1.0) << run.what;
                }
}

// The difference method under light that falls off unevenly, differently in the two frames
// (the first brighter to the right, the second darker to the bottom, 5 % at the edges): the
// brightness is matched region by region, so the background's slopes do not flood the masks.
TEST(MeasureAccuracy, DifferenceMethodUnderUnevenLightAtEightPixels) {
    CalcWorkspace ws;
    std::uint32_t seed = 300;
    int within = 0, n = 0;
    for (const Seeding seeding : {kSparse, Seeding{"dense", 600}})
        for (const bool bright : {false, true})
            for (const double gain : {1.0, 0.9})
                for (const double direction : {20.0, 135.0, 250.0}) {
                    Texture t;
                    t.unevenLight = 0.05;
                    t.lamp = 220.0; // a ground of 19 to 28 levels of 31
                    t.seed = ++seed;
                    const EightPixelRun run = EightPixels(t, seeding, bright, gain, direction, ws);
                    const auto& [job, e, what] = run;
                    ExpectWithin(run);
                    EXPECT_EQ(job.Verdict, PairVerdict::Resolved) << what;
                    // Only the particles' old and new places are marked.
                    const int marked = ws.AlphaMask.CountSet() + ws.BetaMask.CountSet();
                    EXPECT_LT(marked, 30 * seeding.particles) << what;
                    within += e.length <= 0.05 && e.degrees <= 3.0 ? 1 : 0;
                    ++n;
                }
    RecordProperty("within 5 % and 3 degrees", std::to_string(within) + " of " + std::to_string(n));
}

// The pair tells the particles' tone: with the tone set wrong the difference method reads the
// flow backwards, and the pair says that the other tone fits; with the right tone it says
// nothing. Sparse and dense, dark and bright, under even and uneven light.
TEST(MeasureAccuracy, ThePairTellsTheParticleTone) {
    CalcWorkspace ws;
    std::uint32_t seed = 500;
    for (const Seeding seeding : {kSparse, Seeding{"dense", 600}})
        for (const bool bright : {false, true})
            for (const double uneven : {0.0, 0.05}) {
                Texture t;
                t.seed = ++seed;
                t.unevenLight = uneven;
                for (const ParticleTone tone : {ParticleTone::Dark, ParticleTone::Bright}) {
                    const auto [job, e, what] =
                        EightPixels(t, seeding, bright, 1.0, 135.0, ws, tone);
                    const bool right = (tone == ParticleTone::Bright) == bright;
                    EXPECT_EQ(job.OtherToneFits, !right)
                        << what << ", uneven " << uneven << ", evidence " << job.ToneEvidence;
                    EXPECT_GT(bright ? -job.ToneEvidence : job.ToneEvidence, 0.6) << what;
                }
            }
}

// The brightness match: frames of equal brightness are left exactly as they are; a change
// of 10 % is measured and undone, so the background no longer floods the masks.
TEST(BrightnessMatch, EqualFramesStayAndTenPercentIsUndone) {
    struct Case {
        double gain;
        bool compensated;
    };
    for (const Case c : {Case{1.0, false}, Case{0.9, true}, Case{1.1, true}, Case{1.02, false}}) {
        Texture t;
        t.particles = kSparse.particles;
        t.gain = c.gain;
        const Pair pair = MakePair(t, 8.0, 0.0);
        CalcThreadData job = Job(pair, MeasureMethod::Particles, ParticleTone::Dark);
        const double gain =
            BrightnessMatch::Gain(FirstFramePixels(job), SecondFramePixels(job), job.CropRect);
        if (!c.compensated) {
            EXPECT_EQ(gain, 1.0) << c.gain;
        } else {
            // The grey levels are whole fifths of 40: the levels' ratio is not quite the light's.
            EXPECT_NEAR(gain, 1.0 / c.gain, 0.06) << c.gain;
        }
        CalcWorkspace ws;
        RunCalculation(job, ws);
        // Only the particles' old and new places are marked: a few percent of the picture.
        const int marked = ws.AlphaMask.CountSet() + ws.BetaMask.CountSet();
        EXPECT_LT(marked, 320 * 240 / 20) << c.gain;
        EXPECT_EQ(job.BrightnessGain, gain);
    }
    // Frames too dark to judge, and a crop outside the frame's words, are left alone.
    const std::vector<std::uint16_t> black(320 * 240, 0), dim(320 * 240, 1 << 10 | 1 << 5 | 1);
    const FramePixels a{black.data(), black.size()}, b{dim.data(), dim.size()};
    EXPECT_EQ(BrightnessMatch::Gain(a, b, kFullFrame), 1.0);
    const FramePixels none{dim.data(), 0};
    EXPECT_EQ(BrightnessMatch::Gain(b, none, kFullFrame), 1.0);
}

// Bright particles on a dark ground: the ground's few grey levels give a ratio that says
// nothing of the particles' brightness (a gain of 1.6 from levels 2 and 3 read a pair
// backwards). Such a ground is too dark to judge, and the pair is measured as it came.
TEST(BrightnessMatch, ADarkGroundGivesNoGain) {
    CalcWorkspace ws;
    std::uint32_t seed = 500;
    for (const double lamp : {16.0, 24.0, 32.0})
        for (const double gain : {1.0, 1.1, 0.9}) {
            Texture t;
            t.particles = kSparse.particles;
            t.minDiameter = 2.0;
            t.maxDiameter = 6.0;
            t.bright = true;
            t.lamp = lamp;
            t.gain = gain;
            t.seed = ++seed;
            const Shift truth = Toward(8.0, 135.0);
            CalcThreadData job = Job(MakePair(t, truth.dx, truth.dy), MeasureMethod::Particles,
                                     ParticleTone::Bright);
            RunCalculation(job, ws);
            const std::string what =
                "lamp " + std::to_string(lamp) + " gain " + std::to_string(gain);
            EXPECT_EQ(job.BrightnessGain, 1.0) << what;
            const Error e = Compare(job, truth);
            EXPECT_LE(e.length, 0.05) << what << ": " << job.MeanDx << ", " << job.MeanDy;
            EXPECT_LE(e.degrees, 3.0) << what;
        }
}

// The crop's median, and its regions' medians, as the plain count of every pixel's level
// gives them, on random frames of odd sizes, short frames and crops beyond the frame.
TEST(BrightnessMatch, CropMedianIsThePlainCountsMedian) {
    const auto literal = [](const FramePixels& f, const TrackRect& crop) {
        std::vector<std::int64_t> histogram(94, 0);
        std::int64_t n = 0;
        for (int y = std::max(crop.top, 0); y < std::min(crop.bottom, 240); ++y)
            for (int x = std::max(crop.left, 0); x < std::min(crop.right, 320); ++x) {
                const std::int64_t i = (std::int64_t(f.height) - 1 - y) * f.width + x;
                if (f.height - 1 - y < 0 || x >= f.width || i >= std::int64_t(f.count))
                    continue;
                ++histogram[std::size_t(BrightnessMatch::Luminance(f.words[i]))];
                ++n;
            }
        if (n == 0)
            return -1.0;
        std::int64_t below = 0;
        for (int level = 0; level < 94; ++level) {
            const std::int64_t here = histogram[std::size_t(level)];
            if (below + here >= n / 2.0 && here > 0)
                return level - 0.5 + (n / 2.0 - double(below)) / double(here);
            below += here;
        }
        return 93.0;
    };
    std::mt19937 rng(11);
    const auto any = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
    BrightnessMatch::FrameMedians previous;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const bool usual = round % 4 == 0;
        const int width = usual ? 320 : any(1, 400);
        const int height = usual ? 240 : any(1, 300);
        std::vector<std::uint16_t> words(std::size_t(width) * height);
        const int base = any(0, 31), spread = any(1, 32);
        for (std::uint16_t& w : words) {
            const auto channel = [&] { return std::min(31, base + any(0, spread - 1)); };
            w = std::uint16_t(channel() << 10 | channel() << 5 | channel());
        }
        // Every sixteenth row brighter than the rest: a median guessed from a sample of rows
        // lands a few levels off, or far off, and must still give the exact median.
        if (usual && round % 8 == 4) {
            const int lift = std::vector<int>{1, 2, 5, 31}[std::size_t(round / 8 % 4)];
            for (int y = 0; y < height; y += 16)
                for (int x = 0; x < width; ++x) {
                    const std::uint16_t c = std::uint16_t(std::min(31, base + lift));
                    words[std::size_t(height - 1 - y) * width + x] =
                        std::uint16_t(c << 10 | c << 5 | c);
                }
        }
        const FramePixels f{words.data(),
                            usual ? words.size() : std::size_t(any(0, int(words.size()))), width,
                            height};
        const TrackRect crop =
            usual ? kFullFrame
                  : TrackRect{any(-20, 330), any(-20, 250), any(-20, 340), any(-20, 260)};
        EXPECT_EQ(BrightnessMatch::CropMedian(f, crop), literal(f, crop));
        // The one pass over the regions gives the crop's and every region's median alike.
        BrightnessMatch::FrameMedians medians;
        BrightnessMatch::Medians(f, crop, medians);
        EXPECT_EQ(medians.crop, literal(f, crop));
        const BrightnessMatch::RegionLayout layout = BrightnessMatch::LayRegions(crop);
        ASSERT_EQ(medians.regions.size(), std::size_t(layout.columns * layout.rows));
        for (int r = 0; r < layout.rows; ++r)
            for (int c = 0; c < layout.columns; ++c)
                EXPECT_EQ(medians.regions[std::size_t(r * layout.columns + c)],
                          literal(f, layout.Region(c, r)));
        // Guessed from the frame's own medians, from the previous round's frame (other
        // levels, often another layout), or from its own medians a level off: the same.
        BrightnessMatch::FrameMedians offByOne = medians;
        offByOne.crop += 1.0;
        for (double& m : offByOne.regions)
            m = std::max(0.0, m - 1.0);
        for (const BrightnessMatch::FrameMedians* guess : {&medians, &previous, &offByOne}) {
            BrightnessMatch::FrameMedians guessed;
            BrightnessMatch::Medians(f, crop, guessed, guess);
            EXPECT_EQ(guessed.crop, medians.crop);
            EXPECT_EQ(guessed.regions, medians.regions);
        }
        previous = medians;
    }
}

// What the correlation makes of inputs that hold no shift to find: nothing, and no result
// that could be logged.
TEST(Correlation, InputsWithoutAShiftGiveNoResult) {
    const Pair pair = MakePair(Texture{}, 3.0, 0.0);
    const std::vector<std::uint16_t> flat(320 * 240, 16 << 10 | 16 << 5 | 16);
    struct Case {
        const char* what;
        std::vector<std::uint16_t> first, second;
        TrackRect crop;
        std::uint32_t secondBytes;
    };
    const Case cases[] = {
        {"a crop too small", pair.first, pair.second, {100, 100, 120, 200}, 153600},
        {"pictures without contrast", flat, flat, kFullFrame, 153600},
        {"a second frame without words", pair.first, {}, kFullFrame, 0},
        {"a second frame of 20 rows", pair.first, pair.second, kFullFrame, 320 * 20 * 2},
    };
    CalcWorkspace ws;
    for (const Case& c : cases) {
        CalcThreadData job = Job({c.first, c.second}, MeasureMethod::Correlation, {});
        job.CropRect = c.crop;
        job.PixelBytes = c.secondBytes;
        RunCalculation(job, ws);
        EXPECT_EQ(job.Matches, 0) << c.what;
        EXPECT_EQ(job.MeanDx, 0.0) << c.what;
        EXPECT_EQ(job.MeanDy, 0.0) << c.what;
        EXPECT_EQ(job.Velocity, 0.0) << c.what;
    }
    // Pictures without any noise or texture: the built-in test pictures, whose blobs move
    // 17 pixels down.
    CalcThreadData test;
    LoadTestPictures(test, 0);
    JobSettings correlation;
    correlation.Method = MeasureMethod::Correlation;
    FillJob(test, correlation);
    RunCalculation(test, ws);
    EXPECT_NEAR(test.MeanDx, 0.0, 0.05);
    EXPECT_NEAR(test.MeanDy, 17.0, 0.05);
    EXPECT_GE(test.Matches, 1);

    // A crop of part of the picture is measured on that part alone.
    CalcThreadData job = Job(pair, MeasureMethod::Correlation, {});
    job.CropRect = {40, 30, 200, 150};
    RunCalculation(job, ws);
    EXPECT_NEAR(job.MeanDx, 3.0, 0.1);
    EXPECT_NEAR(job.MeanDy, 0.0, 0.1);
    EXPECT_EQ(job.Windows, 2);
}

// Crops of any size, odd ones among them, whose rows of the spectrum and of the pictures are
// no multiple of the vectors' four or eight values: the shift is found all the same.
TEST(Correlation, CropsOfOddSizesFindTheShift) {
    const Pair pair = MakePair(Texture{}, 2.4, -1.7);
    const TrackRect crops[] = {
        {13, 21, 301, 190}, // 288 by 169
        {50, 40, 211, 137}, // 161 by 97
        {0, 1, 319, 240},   // 319 by 239
        {3, 5, 86, 171},    // 83 by 166
    };
    CalcWorkspace ws;
    for (const TrackRect& crop : crops) {
        CalcThreadData job = Job(pair, MeasureMethod::Correlation, {});
        job.CropRect = crop;
        RunCalculation(job, ws);
        const std::string what = std::to_string(crop.right - crop.left) + " by " +
                                 std::to_string(crop.bottom - crop.top);
        EXPECT_NEAR(job.MeanDx, 2.4, 0.05) << what;
        EXPECT_NEAR(job.MeanDy, -1.7, 0.05) << what;
    }
}
