#include "tracking/Calculation.h"

#include "TrackingTestSupport.h"
#include "tracking/BuiltinPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr ColorRef kGreen = 0x0000FF00;
constexpr ColorRef kRed = 0x000000FF;
constexpr ColorRef kGrey = RgbColor(192, 192, 192);
constexpr ColorRef kYellow = RgbColor(255, 255, 0);

int CountPixels(const ResultImage& image, ColorRef color) {
    int n = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            n += image.Pixel(x, y) == color;
    return n;
}

} // namespace

TEST(BuiltinPictures, GreyAndTestPicturesAre320By240Frames) {
    using namespace BuiltinPictures;
    const auto grey = Picture(kGreyPicture);
    ASSERT_EQ(grey.size(), 320u * 240u);
    EXPECT_TRUE(std::all_of(grey.begin(), grey.end(), [](auto w) { return w == kGreyWord; }));
    EXPECT_TRUE(Picture(170).empty());

    // Each blob fills exactly its rectangle's rows and columns (rows stored bottom-up).
    const auto first = Picture(kTestPicture1);
    const auto second = Picture(kTestPicture2);
    auto black = [](const std::vector<std::uint16_t>& p, int x, int y) {
        return p[static_cast<std::size_t>(239 - y) * 320 + x] == kBlackWord;
    };
    for (const TrackRect& r : kTestBlobs) {
        EXPECT_TRUE(black(first, r.CenterX(), r.top));
        EXPECT_TRUE(black(first, r.CenterX(), r.bottom - 1));
        EXPECT_TRUE(black(first, r.left, r.CenterY()));
        EXPECT_TRUE(black(first, r.right - 1, r.CenterY()));
        EXPECT_FALSE(black(first, r.left, r.top)); // roughly an ellipse: the corners stay grey
        EXPECT_FALSE(black(first, r.CenterX(), r.top - 1));
        EXPECT_TRUE(black(second, r.CenterX(), r.top + kTestShiftY));
        EXPECT_FALSE(black(second, r.CenterX(), r.top + kTestShiftY - 1));
    }
}

TEST(Calculation, TestPicturesGiveEightMatchesStraightDown) {
    CalcThreadData job = TestPicturesJob();
    job.CalcMillis = -1; // the calculation reports the time it took
    CalcWorkspace ws;
    RunCalculation(job, ws);
    EXPECT_EQ(job.AlphaCount, 8);
    EXPECT_EQ(job.BetaCount, 8);
    EXPECT_EQ(job.Matches, 8);
    // Every particle moves 17.25 pixels straight down: known exactly.
    EXPECT_EQ(job.Direction, 180.0);
    EXPECT_DOUBLE_EQ(job.Velocity, 17.25 * 1600.0 / 240 / 0.5);
    EXPECT_EQ(job.AlphaParticles.size(), 8u);
    EXPECT_GE(job.CalcMillis, 0);
    // Where the blob was is alpha (grew brighter), where it went is beta.
    EXPECT_EQ(job.AlphaParticles[0].left, 33);
    EXPECT_EQ(job.AlphaParticles[0].top, 35);
    EXPECT_EQ(job.BetaParticles[0].top, 35 + 17);
}

TEST(Calculation, ResultImageLayersGreyBlackLinesParticles) {
    CalcThreadData job = TestPicturesJob();
    job.CropRect = {10, 20, 300, 230};
    CalcWorkspace ws;
    RunCalculation(job, ws);
    const ResultImage& img = job.DrawTarget;
    EXPECT_EQ(img.Pixel(0, 0), kGrey);
    EXPECT_EQ(img.Pixel(9, 100), kGrey);
    EXPECT_EQ(img.Pixel(10, 20), 0u);
    EXPECT_EQ(img.Pixel(299, 229), 0u);
    EXPECT_EQ(img.Pixel(300, 229), kGrey);
    EXPECT_EQ(img.Pixel(37, 41), kGreen); // inside the first blob's old place
    EXPECT_EQ(img.Pixel(37, 41 + 17), kRed);
    const int alphaPixels = ws.AlphaMask.CountSet();
    EXPECT_EQ(CountPixels(img, kGreen), alphaPixels);
    EXPECT_EQ(CountPixels(img, kRed), ws.BetaMask.CountSet());
    // Movement lines run between the blobs' centres, over black, under the particles.
    const int yellow = CountPixels(img, kYellow);
    EXPECT_GT(yellow, 0);

    CalcThreadData noLines = TestPicturesJob();
    noLines.CropRect = job.CropRect;
    noLines.DrawLines = 0;
    RunCalculation(noLines, ws);
    EXPECT_EQ(CountPixels(noLines.DrawTarget, kYellow), 0);
    EXPECT_EQ(noLines.Matches, job.Matches);
    EXPECT_EQ(noLines.Velocity, job.Velocity);
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differing += img.Pixel(x, y) != noLines.DrawTarget.Pixel(x, y);
    EXPECT_EQ(differing, yellow);
}

TEST(Calculation, AJobWithoutResultImageGetsNoneDrawnAndTheSameResults) {
    for (const MeasureMethod method : {MeasureMethod::Particles, MeasureMethod::Correlation}) {
        SCOPED_TRACE(int(method));
        CalcThreadData drawn = TestPicturesJob();
        drawn.Method = method;
        CalcThreadData bare = drawn;
        bare.DrawResultImage = false;
        bare.DrawTarget.Fill(kGreen); // left as it was
        CalcWorkspace ws;
        RunCalculation(drawn, ws);
        RunCalculation(bare, ws);
        EXPECT_EQ(CountPixels(bare.DrawTarget, kGreen), 320 * 240);
        EXPECT_GT(CountPixels(drawn.DrawTarget, kYellow), 0);
        EXPECT_EQ(bare.Matches, drawn.Matches);
        EXPECT_EQ(bare.MeanDx, drawn.MeanDx);
        EXPECT_EQ(bare.MeanDy, drawn.MeanDy);
        EXPECT_EQ(bare.AlphaParticles, drawn.AlphaParticles);
        EXPECT_EQ(bare.BetaParticles, drawn.BetaParticles);
    }
}

TEST(Calculation, SmallRegionsClearedByTheDetectionDoNotShow) {
    CalcThreadData job = TestPicturesJob();
    job.SecondFrame = job.FirstFrame;
    // A 2 by 2 spot and a 3 by 3 spot that turned black in the second frame.
    for (int y = 100; y < 103; ++y)
        for (int x = 10; x < 13; ++x)
            job.SecondFrame[static_cast<std::size_t>(239 - y) * 320 + x] = 0;
    for (int y = 100; y < 102; ++y)
        for (int x = 20; x < 22; ++x)
            job.SecondFrame[static_cast<std::size_t>(239 - y) * 320 + x] = 0;
    CalcWorkspace ws;
    RunCalculation(job, ws);
    EXPECT_EQ(job.BetaParticles, (ParticleList{{10, 100, 13, 103}}));
    EXPECT_EQ(job.AlphaCount, 0);
    EXPECT_EQ(job.Matches, 0);
    EXPECT_EQ(job.Direction, 0.0);
    EXPECT_EQ(job.Velocity, 0.0);
    EXPECT_EQ(job.DrawTarget.Pixel(11, 101), kRed);
    EXPECT_EQ(job.DrawTarget.Pixel(20, 100), 0u); // black crop area, not red
}

TEST(Calculation, FramesOfTheWrongSizeAreReadOnlyAsFarAsTheyGo) {
    CalcThreadData job = TestPicturesJob();
    job.SecondFrame.resize(1000);
    job.PixelBytes = 153600;
    CalcWorkspace ws;
    RunCalculation(job, ws); // must not read past either buffer (ASan)
    EXPECT_EQ(job.Matches, 0);

    CalcThreadData empty;
    RunCalculation(empty, ws);
    EXPECT_EQ(empty.AlphaCount, 0);
    EXPECT_EQ(empty.DrawTarget.Pixel(5, 5), 0u); // the whole frame is the crop area
}

TEST(ResultImage, LinesLeaveOutTheirEndPointAndAreCut) {
    ResultImage img;
    img.Fill(kGrey);
    img.DrawLine(0, 0, 3, 0, kYellow);
    EXPECT_EQ(img.Pixel(0, 0), kYellow);
    EXPECT_EQ(img.Pixel(2, 0), kYellow);
    EXPECT_EQ(img.Pixel(3, 0), kGrey);
    img.DrawLine(300, 239, 400, 239, kYellow); // runs off the image: cut, no crash
    img.DrawLine(-50, -50, 5000, 7000, kYellow);
    EXPECT_EQ(img.Pixel(319, 239), kYellow);
    img.DrawLine(5, 5, 5, 5, kYellow); // no length, nothing drawn
    EXPECT_EQ(img.Pixel(5, 5), kGrey);
    EXPECT_EQ(ResultImage::ToArgb(RgbColor(1, 2, 3)), 0xFF010203u);
}

// The test pictures' blobs move 17 pixels down. Dark blobs are taken as they are; bright ones
// are the same blobs in white, where the tone reverses which mask is the departure. Either
// way every movement line ends in an arrowhead where it meets the particle at the blob's new
// place, opening back up the way it came, and the particle itself shows whole. Particles
// paint over lines and heads alike, so a head shows where the blob moved clear of its old
// place by the head's length; a blob that moved less hides it under its old place.
TEST(Calculation, ParticleLinesEndInAnArrowheadWhereTheParticleArrivedForBothTones) {
    using namespace BuiltinPictures;
    for (const ParticleTone tone : {ParticleTone::Dark, ParticleTone::Bright}) {
        const bool bright = tone == ParticleTone::Bright;
        SCOPED_TRACE(bright ? "bright" : "dark");
        CalcThreadData job = TestPicturesJob();
        job.Tone = tone;
        if (bright) {
            for (auto* frame : {&job.FirstFrame, &job.SecondFrame})
                std::replace(frame->begin(), frame->end(), kBlackWord, std::uint16_t(0x7FFF));
        }
        CalcWorkspace ws;
        RunCalculation(job, ws);
        ASSERT_EQ(job.Matches, 8);
        ASSERT_EQ(job.Direction, 180.0);
        // Bright particles arrive where the picture grew brighter: the alpha mask.
        const ColorRef arrival = bright ? job.AlphaColor : job.BetaColor;
        const ParticleMask& mask = bright ? ws.AlphaMask : ws.BetaMask;
        EXPECT_EQ(CountPixels(job.DrawTarget, arrival), mask.CountSet());
        const ResultImage& img = job.DrawTarget;
        int shown = 0;
        for (const TrackRect& blob : kTestBlobs) {
            if (blob.bottom - blob.top + ResultImage::kArrowBarb > kTestShiftY)
                continue;
            ++shown;
            const int x = blob.CenterX();
            int y = blob.CenterY() + kTestShiftY;
            ASSERT_EQ(img.Pixel(x, y), arrival) << x << "," << y;
            while (img.Pixel(x, y) == arrival)
                --y;
            EXPECT_EQ(img.Pixel(x, y), kYellow) << x << "," << y; // the tip
            int barbs = 0;
            for (int dy = 1; dy <= 4; ++dy)
                for (const int dx : {-2, -1, 1, 2})
                    barbs += img.Pixel(x + dx, y - dy) == kYellow;
            EXPECT_GE(barbs, 4) << x << "," << y; // both barbs, beside the shaft, behind the tip
        }
        EXPECT_EQ(shown, 4);
    }
}

TEST(ResultImage, ArrowsPointTheWayTheyWereDrawnAndALineWithoutLengthGetsNone) {
    // Right, left, down, up and aslant from (50, 50).
    const int ends[][2] = {{60, 50}, {40, 50}, {50, 60}, {50, 40}, {58, 44}};
    for (const auto& [x2, y2] : ends) {
        SCOPED_TRACE(std::to_string(x2) + "," + std::to_string(y2));
        ResultImage img;
        img.DrawArrow(50, 50, x2, y2, kYellow);
        EXPECT_EQ(img.Pixel(50, 50), kYellow);
        EXPECT_EQ(img.Pixel(x2, y2), kYellow);
        // Every pixel off the shaft lies behind the tip, and there are some on either side.
        const int ux = x2 - 50, uy = y2 - 50;
        int left = 0, right = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                if (img.Pixel(x, y) != kYellow)
                    continue;
                const int along = (x - x2) * ux + (y - y2) * uy;
                const int across = (x - 50) * uy - (y - 50) * ux;
                EXPECT_LE(along, 0) << x << "," << y;
                // Off the shaft: farther from its line than Bresenham strays (half a pixel).
                if (2 * std::abs(across) > std::abs(ux) + std::abs(uy))
                    ++(across > 0 ? left : right);
            }
        EXPECT_GE(left, 2);
        EXPECT_GE(right, 2);
    }
    ResultImage img;
    img.DrawArrow(5, 5, 5, 5, kYellow);
    EXPECT_EQ(CountPixels(img, kYellow), 0);
    img.DrawArrowHead(318, 1, 330, -5, kYellow); // the tip off the image: cut, no crash
}
