/*
 * Paints the 320 by 240 result image held as 0xFFRRGGBB words. ToArgb converts each 0x00BBGGRR
 * colour on write and Pixel converts it back. Lines and arrows go through SetPixel, so any part
 * off the image is dropped.
 */
#include "tracking/ResultImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void ResultImage::Fill(ColorRef color) {
    std::fill(m_pixels.begin(), m_pixels.end(), ToArgb(color));
}

void ResultImage::FillFramed(const TrackRect& r, ColorRef inside, ColorRef outside) {
    const TrackRect c = ClampToFrame(r);
    const std::uint32_t in = ToArgb(inside);
    const std::uint32_t out = ToArgb(outside);
    for (int y = 0; y < kFrameHeight; ++y) {
        auto row = m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * kFrameWidth;
        // Rows outside the clamped rectangle get only `outside`; rows inside are split into three
        // spans, so no pixel is written twice.
        if (y < c.top || y >= c.bottom) {
            std::fill(row, row + kFrameWidth, out);
            continue;
        }
        std::fill(row, row + c.left, out);
        std::fill(row + c.left, row + c.right, in);
        std::fill(row + c.right, row + kFrameWidth, out);
    }
}

ColorRef ResultImage::Pixel(int x, int y) const {
    const std::uint32_t argb = m_pixels[static_cast<std::size_t>(y) * kFrameWidth + x];
    // Red, green and blue sit at bits 16, 8 and 0, so a red 0x000000FF stored as 0xFFFF0000 reads
    // back as 0x000000FF.
    return RgbColor(static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                    static_cast<std::uint8_t>(argb));
}

void ResultImage::DrawLine(int x1, int y1, int x2, int y2, ColorRef color) {
    // Bresenham over the major axis; every pixel is set through SetPixel, which cuts.
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx - dy;
    int x = x1;
    int y = y1;
    // The loop ends on reaching (x2, y2) before setting it. From (0,0) to (3,1), with dx 3, dy 1
    // and err starting at 2, it sets (0,0), (1,0) and (2,1).
    while (x != x2 || y != y2) {
        SetPixel(x, y, color);
        const int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

void ResultImage::DrawArrow(int x1, int y1, int x2, int y2, ColorRef color) {
    DrawLine(x1, y1, x2, y2, color);
    DrawArrowHead(x1, y1, x2, y2, color);
}

void ResultImage::DrawArrowHead(int x1, int y1, int x2, int y2, ColorRef color) {
    if (x1 == x2 && y1 == y2)
        return;
    // back points from the tip towards the start. For (0,0) to (10,0) it is pi, and rounding 5·cos
    // and 5·sin of pi ± 0.5 puts the barb ends at (6,2) and (6,-2).
    const double back = std::atan2(y1 - y2, x1 - x2);
    for (const double side : {-0.5, 0.5})
        DrawLine(x2, y2, x2 + int(std::lround(kArrowBarb * std::cos(back + side))),
                 y2 + int(std::lround(kArrowBarb * std::sin(back + side))), color);
}
