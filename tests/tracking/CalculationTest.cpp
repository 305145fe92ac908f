#include "tracking/Calculation.h"

#include "TrackingTestSupport.h"
#include "tracking/BuiltinPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
