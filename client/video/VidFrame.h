#pragma once

#include "devices/PackedDib.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One captured frame: a packed device-independent bitmap in one owned block (header, colour
// masks or table, pixel rows bottom-up) with the tick count at which it was grabbed. A frame
// has one owner at a time and moves from thread to thread as a FrameHandle.
class VidFrame {
public:
    // The frame the tracking run works on: 320 by 240 pixels of 16 bits, 5-5-5.
    static constexpr int kTrackingWidth = 320;
    static constexpr int kTrackingHeight = 240;
    static constexpr std::uint32_t kTrackingPixelBytes = 153600;

    // Takes the block over; null when it is not a valid packed bitmap.
    static std::unique_ptr<VidFrame> FromPackedDib(std::vector<std::uint8_t> block,
                                                   std::uint32_t stamp = 0);

    const PackedDib::Header& Header() const { return m_header; }
    int Width() const { return m_header.width; }
    int Height() const { return m_header.height; }
    int BitsPerPixel() const { return m_header.bitCount; }

    // The whole block, as a bitmap file or a drawing call wants it.
    std::span<const std::uint8_t> Bytes() const { return m_block; }
    // The 40-byte header as stored.
    std::span<const std::uint8_t> HeaderBytes() const;
    // The three colour masks or the colour table; empty for 5-5-5 and true-colour frames.
    std::span<const std::uint8_t> ColorBytes() const;
    // The pixel rows, bottom-up, each padded to 4 bytes: the header's image size (or the
    // rows' size when that is 0 or larger than the rows).
    std::span<const std::uint8_t> PixelBytes() const;
    // The pixels of a 16-bit frame as words; word i is column i % width of row
    // height - 1 - i / width counted from the top. Empty for other depths.
    std::vector<std::uint16_t> PixelWords() const;

    // Sets the header's image size (kept within the pixel rows actually held).
    void SetImageSize(std::uint32_t bytes);

    // True for the tracking run's format: 320 by 240, 16 bits, no compression, 153600 bytes.
    bool IsTrackingFormat() const;

    std::uint32_t Stamp() const { return m_stamp; }
    void SetStamp(std::uint32_t stamp) { m_stamp = stamp; }

private:
    VidFrame() = default;
    std::size_t RowBytes() const;

    std::vector<std::uint8_t> m_block;
    PackedDib::Header m_header;
    std::uint32_t m_stamp = 0;
};

using FrameHandle = std::unique_ptr<VidFrame>;
