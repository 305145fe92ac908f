#pragma once

#include "tracking/Particle.h"

#include <cstdint>
#include <vector>

// Colours of the settings and the job record are 0x00BBGGRR values.
using ColorRef = std::uint32_t;

inline constexpr ColorRef RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
           (static_cast<ColorRef>(b) << 16);
}

// The 320 by 240 result image of one frame pair, rows top-down, each pixel an opaque
// 0xFFRRGGBB word: the layout of QImage::Format_RGB32 and of a 32-bit FreeImage bitmap on
// this platform, so the view and the file writer take the pixels as they are.
class ResultImage {
public:
    ResultImage() : m_pixels(kFrameWidth * kFrameHeight, 0xFF000000u) {}

    static constexpr std::uint32_t ToArgb(ColorRef c) {
        return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }

    void Fill(ColorRef color);
    // Fills r (right and bottom exclusive, cut to the image) with `inside` and the rest with
    // `outside`, each pixel written once.
    void FillFramed(const TrackRect& r, ColorRef inside, ColorRef outside);
    // Sets one pixel; points outside the image are ignored. Inline: the particles' pixels
    // are painted one by one.
    void SetPixel(int x, int y, ColorRef color) {
        if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight)
            return;
        m_pixels[static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)] =
            ToArgb(color);
    }
    // A one-pixel line from (x1, y1) towards (x2, y2), the end point itself not drawn (as a
    // pen line of the platform's drawing surfaces); cut to the image.
    void DrawLine(int x1, int y1, int x2, int y2, ColorRef color);
    // The same line with an arrowhead at (x2, y2): the way something moved.
    void DrawArrow(int x1, int y1, int x2, int y2, ColorRef color);
    // Only the arrowhead of that arrow: two barbs of kArrowBarb pixels from the tip (x2, y2),
    // tip drawn, each 0.5 radians off the line back towards (x1, y1). A line without length
    // has no direction and gets none.
    void DrawArrowHead(int x1, int y1, int x2, int y2, ColorRef color);
    static constexpr double kArrowBarb = 5.0;

    // The pixel as 0x00BBGGRR.
    ColorRef Pixel(int x, int y) const;
    const std::uint32_t* Bits() const { return m_pixels.data(); }
    static constexpr int Width() { return kFrameWidth; }
    static constexpr int Height() { return kFrameHeight; }
    static constexpr int BytesPerLine() { return kFrameWidth * 4; }

private:
    std::vector<std::uint32_t> m_pixels;
};
