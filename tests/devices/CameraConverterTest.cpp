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
    {700, 480, 0, 30, 0, 4},   // a little wide
    {642, 480, 0, 1, 0, 4},    // cut by one pixel: YUYV pairs straddle frame pixels
    {1280, 720, 0, 160, 0, 6}, // wide: the sides are cut off, a third
    {1920, 1440, 0, 0, 0, 12}, // a sixth
    {160, 120, 0, 0, 0, 1},    // small: doubled
    {320, 480, 0, 0, 120, 2},  // tall: top and bottom cut off, as it is
    {320, 240, 0, 0, 0, 2},    // the frame's own size
};

const ChannelsAt Pattern = [](int x, int y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 37 + y * 11), std::uint8_t(x * 5 + y * 29),
                                       std::uint8_t(x ^ y)};
};

// The mean channels of the picture pixels that frame pixel (i, j) shows, by the table.
std::array<int, 3> Mean(const Geometry& g, int i, int j, const ChannelsAt& at) {
    if (g.halves < 2) {
        const auto c = at(g.cropX + i / 2, g.cropY + j / 2);
        return {c[0], c[1], c[2]};
    }
    const int k = g.halves / 2;
    std::array<int, 3> sum{};
    for (int y = g.cropY + j * k; y < g.cropY + (j + 1) * k; ++y)
        for (int x = g.cropX + i * k; x < g.cropX + (i + 1) * k; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += at(x, y)[c];
    for (int& channel : sum)
        channel /= k * k;
    return sum;
}

// A grey of video-range Y in RGB (BT.601).
int GreyOf(int y) {
    return std::clamp((298 * (y - 16) + 128) >> 8, 0, 255);
}

TEST(CameraConverter, CropsTheCentreAndScalesToTheFrame) {
    // YUYV in grey (U and V 128), so that its pixels do not depend on their pair.
    const ChannelsAt greys = [](int x, int y) {
        return std::array<std::uint8_t, 3>{std::uint8_t(16 + (x * 37 + y * 11) % 220), 128, 128};
    };
    for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(std::to_string(g.width) + "x" + std::to_string(g.height));
        for (const auto layout : {PixelLayout::Rgb24, PixelLayout::Bgr24, PixelLayout::Yuyv}) {
            SCOPED_TRACE("layout " + std::to_string(static_cast<int>(layout)));
            const bool yuyv = layout == PixelLayout::Yuyv;
            const DeliveredFormat format{layout, g.width, g.height,
                                         yuyv ? g.bytesPerLine * 2 / 3 : g.bytesPerLine};
            const ChannelsAt& at = yuyv ? greys : Pattern;
            const auto picture = MakePicture(format, at);
            std::vector<std::uint16_t> pixels;
            ASSERT_TRUE(CameraConverter(format).Convert(picture.data(), picture.size(), pixels));
            int wrong = 0;
            for (int j = 0; j < kH; ++j) {
                for (int i = 0; i < kW; ++i) {
                    const auto m = Mean(g, i, j, at);
                    const auto expected = yuyv ? Pack555(GreyOf(m[0]), GreyOf(m[0]), GreyOf(m[0]))
                                               : Pack555(m[0], m[1], m[2]);
                    wrong += pixels[j * kW + i] != expected;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(CameraConverter, YuyvPixelPairsShareTheirColour) {
    // Pairs of pixels alternately red and blue: at the frame's own size each pair makes two
    // frame pixels, at twice it one.
    const ChannelsAt pairs = [](int x, int) {
        return (x / 2) % 2 ? kColours[2].yuv : kColours[0].yuv;
    };
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const DeliveredFormat format{PixelLayout::Yuyv, kW * scale, kH * scale, 0};
        const auto picture = MakePicture(format, pairs);
        std::vector<std::uint16_t> pixels;
        ASSERT_TRUE(CameraConverter(format).Convert(picture.data(), picture.size(), pixels));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(pixels[kW + i], (i * scale / 2) % 2 ? 0x001F : 0x7C00) << "pixel " << i;
    }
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
