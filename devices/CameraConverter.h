#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte layouts in which a Video4Linux device may hand over a picture that the camera
// reads: RGB24 and BGR24 (three bytes a pixel, what libv4l2 makes of YUYV, MJPEG and the
// rest) and YUYV itself (4:2:2, two pixels in four bytes Y0 U Y1 V, BT.601 video range), read
// directly to save libv4l2's conversion.
enum class PixelLayout { Rgb24, Bgr24, Yuyv };

struct DeliveredFormat {
    PixelLayout layout = PixelLayout::Rgb24;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0; // 0: the rows are packed
};

// Turns delivered pictures into the frames the measurement takes: 320 by 240 pixels, 5-5-5
// (bits 14-10 red, 9-5 green, 4-0 blue), rows top-down. The picture is cropped about its
// centre to the frame's 4:3 shape and scaled to it, so nothing is stretched; each frame pixel
// is the mean of the picture pixels it covers (a larger picture) or the nearest one (a
// smaller picture). The pixel columns and rows are worked out once per format.
class CameraConverter {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // A format it cannot read (a size of zero or beyond 16384, or rows shorter than a pixel
    // row) leaves it invalid: every conversion then fails.
    explicit CameraConverter(const DeliveredFormat& format);

    bool IsValid() const { return m_valid; }
    const DeliveredFormat& Format() const { return m_format; }
    // The bytes a whole picture takes (the last row need not be padded).
    std::size_t PictureBytes() const;

    // Converts one picture of `size` bytes into `pixels` (resized to 320 * 240). False, with
    // `pixels` untouched, when the picture is shorter than its format says.
    bool Convert(const std::uint8_t* data, std::size_t size,
                 std::vector<std::uint16_t>& pixels) const;

private:
    // The picture pixels [first, last) that one frame column or row takes its value from.
    struct Span {
        int first = 0;
        int last = 0;
    };
    template <PixelLayout L>
    void ConvertAs(const std::uint8_t* data, std::vector<std::uint16_t>& pixels) const;
    // The usual case on its own: a picture twice the frame's size, 2 by 2 pixels a frame pixel.
    template <PixelLayout L>
    void ConvertHalved(const std::uint8_t* data, std::vector<std::uint16_t>& pixels) const;
    template <PixelLayout L>
    void ConvertWith(const std::uint8_t* data, std::vector<std::uint16_t>& pixels) const;

    DeliveredFormat m_format;
    bool m_valid = false;
    bool m_halved = false;
    Span m_columns[kWidth];
    Span m_rows[kHeight];
    // 2^24 / n rounded up, for each number n of picture pixels a frame pixel may cover.
    std::vector<std::uint32_t> m_reciprocal;
};

// One RGB colour as a 5-5-5 pixel.
constexpr std::uint16_t Pack555(int red, int green, int blue) {
    return static_cast<std::uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
}
