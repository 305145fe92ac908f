/*
 * Builds the tables that map each of the 320 by 240 frame pixels to a box of picture pixels, once
 * per delivered format, and then converts each picture by averaging its boxes. The constructor
 * checks the format, crops it to 4:3 about the centre, and fills m_columns, m_rows and a
 * reciprocal table. Convert checks the picture's size and picks a template for the layout, so the
 * channel reads are fixed at compile time. A crop exactly twice the frame's size goes through
 * ConvertHalved, which reads fixed 2 by 2 blocks; every other size goes through the general spans
 * of ConvertAs.
 */
#include "devices/CameraConverter.h"

#include <algorithm>
#include <array>

namespace {

// Refusing larger sides keeps width * kHeight and height * kWidth in the crop test far inside int
// range.
constexpr int kMaxSide = 16384;
// Means are taken by multiplying with a reciprocal of this many bits: exact for the boxes of
// fewer than 256 pixels that any picture up to 4K gives, and never more than one off beyond.
constexpr int kReciprocalBits = 24;

// The bytes one pixel takes, on average: YUYV packs two pixels into four bytes.
int BytesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::Yuyv ? 2 : 3;
}

// The three channels of pixel x of a row: red, green, blue for the RGB layouts; Y, U, V for
// YUYV, where a pair of pixels shares its U and V.
template <PixelLayout L> inline void Channels(const std::uint8_t* row, int x, unsigned (&sum)[3]) {
    if constexpr (L == PixelLayout::Rgb24) {
        const std::uint8_t* p = row + 3 * x;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
    } else if constexpr (L == PixelLayout::Bgr24) {
        const std::uint8_t* p = row + 3 * x;
        sum[0] += p[2];
        sum[1] += p[1];
        sum[2] += p[0];
    } else {
        // Pixel x's pair starts at byte 4 * (x / 2), and its own Y is byte 2x, so x = 3 reads Y at
        // byte 6, U at byte 5 and V at byte 7.
        const std::uint8_t* pair = row + 4 * (x >> 1);
        sum[0] += row[2 * x];
        sum[1] += pair[1];
        sum[2] += pair[3];
    }
}

inline int Clamp255(int value) {
    return std::clamp(value, 0, 255);
}

// A mean colour as a 5-5-5 pixel; YUYV's means are BT.601 video-range Y, U, V.
template <PixelLayout L> inline std::uint16_t Pixel(int a, int b, int c) {
    if constexpr (L == PixelLayout::Yuyv) {
        // Fixed point scaled by 256, with 128 added so that the final >> 8 rounds; Y is stretched
        // from 16..235 to full range, so Y 235 with U = V = 128 gives (298 * 219 + 128) >> 8 = 255
        // on every channel.
        const int y = 298 * (a - 16) + 128;
        const int u = b - 128;
        const int v = c - 128;
        return Pack555(Clamp255((y + 409 * v) >> 8), Clamp255((y - 100 * u - 208 * v) >> 8),
                       Clamp255((y + 516 * u) >> 8));
    } else {
        return Pack555(a, b, c);
    }
}

} // namespace

CameraConverter::CameraConverter(const DeliveredFormat& format) : m_format(format) {
    const int width = format.width;
    const int height = format.height;
    const int rowBytes = width * BytesPerPixel(format.layout);
    // Each early return leaves m_valid false, so that PictureBytes gives 0 and Convert refuses
    // every picture.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return;
    // With an odd YUYV width, the last pixel would lack the second half of its pair.
    if (format.layout == PixelLayout::Yuyv && width % 2 != 0)
        return;
    // A padded stride is accepted, but a stride shorter than one row of pixels cannot be read.
    if (m_format.bytesPerLine == 0)
        m_format.bytesPerLine = rowBytes;
    if (m_format.bytesPerLine < rowBytes)
        return;
    // The largest part of the picture in the frame's shape, about the centre.
    int cropWidth = width;
    int cropHeight = height;
    // Compares the aspect ratios by cross-multiplying: 1280 by 720 is wider (307200 > 230400), so
    // cropWidth = 720 * 320 / 240 = 960, with 160 columns dropped on each side; 640 by 480 is
    // already 4:3 and keeps its full size.
    if (width * kHeight > height * kWidth)
        cropWidth = std::max(1, height * kWidth / kHeight);
    else
        cropHeight = std::max(1, width * kHeight / kWidth);
    // Splits length pixels starting at first into count near-equal spans and returns the widest.
    // Each span is at least one pixel wide, so a smaller picture repeats pixels: 160 columns into
    // 320 give [0,1), [0,1), [1,2), and so on.
    const auto spans = [](Span* out, int count, int first, int length) {
        int widest = 0;
        for (int i = 0; i < count; ++i) {
            out[i].first = first + i * length / count;
            out[i].last = std::max(out[i].first + 1, first + (i + 1) * length / count);
            widest = std::max(widest, out[i].last - out[i].first);
        }
        return widest;
    };
    const int widest = spans(m_columns, kWidth, (width - cropWidth) / 2, cropWidth);
    const int tallest = spans(m_rows, kHeight, (height - cropHeight) / 2, cropHeight);
    // Indexed by a box's pixel count, up to widest * tallest; entry 0 stays unused. 1280 by 720
    // has 3 by 3 boxes and needs entries 1 to 9; 640 by 480 has 2 by 2 boxes and also takes the
    // halved path.
    m_reciprocal.resize(static_cast<std::size_t>(widest * tallest) + 1);
    for (std::size_t n = 1; n < m_reciprocal.size(); ++n)
        m_reciprocal[n] = static_cast<std::uint32_t>(((1u << kReciprocalBits) + n - 1) / n);
    // YUYV pairs must not straddle two frame pixels.
    m_halved = cropWidth == 2 * kWidth && cropHeight == 2 * kHeight &&
               (format.layout != PixelLayout::Yuyv || m_columns[0].first % 2 == 0);
    // Set only after every table is filled.
    m_valid = true;
}

std::size_t CameraConverter::PictureBytes() const {
    if (!m_valid)
        return 0;
    // Only the last row's pixel bytes are counted: 640 RGB pixels with a 1920-byte stride need
    // 1920 * 479 + 1920 bytes.
    return static_cast<std::size_t>(m_format.bytesPerLine) * (m_format.height - 1) +
           static_cast<std::size_t>(m_format.width) * BytesPerPixel(m_format.layout);
}

bool CameraConverter::Convert(const std::uint8_t* data, std::size_t size,
                              std::vector<std::uint16_t>& pixels) const {
    // This size check is what lets the converters index rows without further bounds checks; pixels
    // stays untouched on failure.
    if (!m_valid || data == nullptr || size < PictureBytes())
        return false;
    pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    switch (m_format.layout) {
    case PixelLayout::Rgb24:
        ConvertWith<PixelLayout::Rgb24>(data, pixels);
        break;
    case PixelLayout::Bgr24:
        ConvertWith<PixelLayout::Bgr24>(data, pixels);
        break;
    case PixelLayout::Yuyv:
        ConvertWith<PixelLayout::Yuyv>(data, pixels);
        break;
    }
    return true;
}

template <PixelLayout L>
void CameraConverter::ConvertAs(const std::uint8_t* data,
                                std::vector<std::uint16_t>& pixels) const {
    std::uint16_t* out = pixels.data();
    // Rows are the outer loop and columns the inner one, so frame pixels come out row by row,
    // top-down.
    for (const Span& rows : m_rows) {
        const int rowCount = rows.last - rows.first;
        for (const Span& columns : m_columns) {
            unsigned sum[3] = {0, 0, 0};
            for (int y = rows.first; y < rows.last; ++y) {
                const std::uint8_t* row =
                    data +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(m_format.bytesPerLine);
                for (int x = columns.first; x < columns.last; ++x)
                    Channels<L>(row, x, sum);
            }
            // The reciprocal is 64-bit, so s * reciprocal cannot overflow: a 3 by 3 box of 255s
            // sums to 2295, and 2295 * ceil(2^24 / 9) >> 24 = 255.
            const std::uint64_t reciprocal =
                m_reciprocal[static_cast<std::size_t>(rowCount * (columns.last - columns.first))];
            const auto mean = [&](unsigned s) {
                return static_cast<int>((s * reciprocal) >> kReciprocalBits);
            };
            *out++ = Pixel<L>(mean(sum[0]), mean(sum[1]), mean(sum[2]));
        }
    }
}

template <PixelLayout L>
void CameraConverter::ConvertWith(const std::uint8_t* data,
                                  std::vector<std::uint16_t>& pixels) const {
    // m_halved was settled in the constructor from the crop's size and, for YUYV, the parity of
    // its first column.
    if (m_halved)
        ConvertHalved<L>(data, pixels);
    else
        ConvertAs<L>(data, pixels);
}

template <PixelLayout L>
void CameraConverter::ConvertHalved(const std::uint8_t* data,
                                    std::vector<std::uint16_t>& pixels) const {
    constexpr int kPixelBytes = L == PixelLayout::Yuyv ? 2 : 3;
    const auto line = static_cast<std::size_t>(m_format.bytesPerLine);
    std::uint16_t* out = pixels.data();
    for (const Span& rows : m_rows) {
        // top starts at the crop's first column in the span's first row, and bottom one line below
        // it; each step moves both pointers two pixels right.
        const std::uint8_t* top = data + static_cast<std::size_t>(rows.first) * line +
                                  static_cast<std::size_t>(m_columns[0].first) * kPixelBytes;
        const std::uint8_t* bottom = top + line;
        for (int i = 0; i < kWidth; ++i, top += 2 * kPixelBytes, bottom += 2 * kPixelBytes) {
            // Bytes 0 and 2 are the two pixels' Ys, and the U and V of the two rows are averaged.
            if constexpr (L == PixelLayout::Yuyv) {
                // One pair of each row: four Ys, and U and V twice each.
                *out++ = Pixel<L>((top[0] + top[2] + bottom[0] + bottom[2]) >> 2,
                                  (top[1] + bottom[1]) >> 1, (top[3] + bottom[3]) >> 1);
            } else {
                // c + 3 is the same channel of the next pixel; the >> 2 truncates rather than
                // rounds.
                const auto mean = [&](int c) {
                    return (top[c] + top[c + 3] + bottom[c] + bottom[c + 3]) >> 2;
                };
                *out++ = L == PixelLayout::Rgb24 ? Pixel<L>(mean(0), mean(1), mean(2))
                                                 : Pixel<L>(mean(2), mean(1), mean(0));
            }
        }
    }
}
