// The camera's picture conversion: colours, the centre crop and the scaling, checked against
// a plain oracle that takes the crop and the box of picture pixels per frame pixel from a
// table worked out by hand; and pictures that do not fit their format.
#include "FakeVideoDevice.h"

#include "devices/CameraConverter.h"

#include <gtest/gtest.h>

namespace {

constexpr int kW = CameraConverter::kWidth;
constexpr int kH = CameraConverter::kHeight;

struct Colour {
    const char* name;
    std::array<std::uint8_t, 3> rgb;
    std::array<std::uint8_t, 3> yuv; // BT.601, video range
    std::uint16_t code;
};

const Colour kColours[] = {
    {"red", {255, 0, 0}, {81, 90, 240}, 0x7C00},
    {"green", {0, 255, 0}, {145, 54, 34}, 0x03E0},
    {"blue", {0, 0, 255}, {41, 240, 110}, 0x001F},
    {"white", {255, 255, 255}, {235, 128, 128}, 0x7FFF},
    {"black", {0, 0, 0}, {16, 128, 128}, 0x0000},
};

TEST(CameraConverter, PureColoursBecomeTheir555Codes) {
    for (const auto layout : {PixelLayout::Rgb24, PixelLayout::Bgr24, PixelLayout::Yuyv}) {
        for (const Colour& colour : kColours) {
            SCOPED_TRACE(std::string(colour.name) + " in layout " +
                         std::to_string(static_cast<int>(layout)));
            const DeliveredFormat format{layout, 640, 480, 0};
            const auto channels = layout == PixelLayout::Yuyv ? colour.yuv : colour.rgb;
            const auto picture = MakePicture(format, [&](int, int) { return channels; });
            std::vector<std::uint16_t> pixels;
            ASSERT_TRUE(CameraConverter(format).Convert(picture.data(), picture.size(), pixels));
            ASSERT_EQ(pixels.size(), std::size_t(kW * kH));
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), colour.code), kW * kH);
        }
    }
}

// A picture's part that a frame shows, and how many picture pixels (in halves) one frame
// pixel spans: 4 means a 2 by 2 box, 1 means half a pixel (each picture pixel shown twice).
struct Geometry {
    int width, height;
    int bytesPerLine;
    int cropX, cropY;
    int halves;
};

const Geometry kGeometries[] = {
    {640, 480, 0, 0, 0, 4},    // the usual borescope: halved
    {640, 480, 1932, 0, 0, 4}, // padded rows
    {1280, 720, 0, 160, 0, 6}, // wide: the sides are cut off, a third
    {1920, 1440, 0, 0, 0, 12}, // a sixth
    {160, 120, 0, 0, 0, 1},    // small: doubled
    {320, 480, 0, 0, 120, 2},  // tall: top and bottom cut off, as it is
    {320, 240, 0, 0, 0, 2},    // the frame's own size
};

std::array<std::uint8_t, 3> Pattern(int x, int y) {
    return {std::uint8_t(x * 37 + y * 11), std::uint8_t(x * 5 + y * 29), std::uint8_t(x ^ y)};
}

// The frame pixel the oracle expects at (i, j).
std::uint16_t Expected(const Geometry& g, int i, int j) {
    if (g.halves < 2) {
        const auto c = Pattern(g.cropX + i / 2, g.cropY + j / 2);
        return Pack555(c[0], c[1], c[2]);
    }
    const int k = g.halves / 2;
    int sum[3] = {0, 0, 0};
    for (int y = g.cropY + j * k; y < g.cropY + (j + 1) * k; ++y)
        for (int x = g.cropX + i * k; x < g.cropX + (i + 1) * k; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += Pattern(x, y)[c];
    return Pack555(sum[0] / (k * k), sum[1] / (k * k), sum[2] / (k * k));
}

TEST(CameraConverter, CropsTheCentreAndScalesToTheFrame) {
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
        for (const auto layout : {PixelLayout::Rgb24, PixelLayout::Bgr24}) {
            const DeliveredFormat format{layout, g.width, g.height, g.bytesPerLine};
            const auto picture = MakePicture(format, Pattern);
            std::vector<std::uint16_t> pixels;
            ASSERT_TRUE(CameraConverter(format).Convert(picture.data(), picture.size(), pixels));
            int wrong = 0;
            for (int j = 0; j < kH; ++j)
                for (int i = 0; i < kW; ++i)
                    wrong += pixels[j * kW + i] != Expected(g, i, j);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(CameraConverter, YuyvPixelPairsShareTheirColour) {
    // Pairs of pixels alternately red and blue, at the frame's own size: nothing is averaged.
    const DeliveredFormat format{PixelLayout::Yuyv, kW, kH, 0};
    const auto picture = MakePicture(
        format, [](int x, int) { return (x / 2) % 2 ? kColours[2].yuv : kColours[0].yuv; });
    std::vector<std::uint16_t> pixels;
    ASSERT_TRUE(CameraConverter(format).Convert(picture.data(), picture.size(), pixels));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[kW + i], (i / 2) % 2 ? 0x001F : 0x7C00) << "pixel " << i;
}

TEST(CameraConverter, RefusesFormatsAndPicturesThatDoNotFit) {
    const DeliveredFormat unusable[] = {
        {PixelLayout::Rgb24, 0, 480, 0},     {PixelLayout::Rgb24, 640, -1, 0},
        {PixelLayout::Rgb24, 20000, 480, 0}, {PixelLayout::Rgb24, 640, 480, 1000},
        {PixelLayout::Yuyv, 641, 480, 0},
    };
    const std::vector<std::uint8_t> bytes(64 << 20, 0);
    for (const auto& format : unusable) {
        CameraConverter converter(format);
        EXPECT_FALSE(converter.IsValid()) << format.width << "x" << format.height;
        std::vector<std::uint16_t> pixels;
        EXPECT_FALSE(converter.Convert(bytes.data(), bytes.size(), pixels));
    }
    // A picture cut short (a broken transfer) leaves the frame as it was.
    const DeliveredFormat format{PixelLayout::Rgb24, 640, 480, 1932};
    CameraConverter converter(format);
    EXPECT_EQ(converter.PictureBytes(), std::size_t(1932 * 479 + 1920));
    std::vector<std::uint16_t> pixels(5, 0x1234);
    EXPECT_FALSE(converter.Convert(bytes.data(), converter.PictureBytes() - 1, pixels));
    EXPECT_FALSE(converter.Convert(nullptr, converter.PictureBytes(), pixels));
    EXPECT_EQ(pixels, std::vector<std::uint16_t>(5, 0x1234));
    EXPECT_TRUE(converter.Convert(bytes.data(), converter.PictureBytes(), pixels));
}

} // namespace
