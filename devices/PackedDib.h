#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Packed device-independent bitmaps, the picture format every card library hands out: a
// 40-byte information header, then three colour masks (bit-field compression) or a colour
// table (8 bits per pixel or fewer), then the pixel rows, bottom-up, each padded to 4 bytes.
// All numbers are little-endian.
namespace PackedDib {

inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::uint32_t kCompressionRgb = 0;
inline constexpr std::uint32_t kCompressionBitFields = 3;
// The resolution the cards write into their headers: 150 dots per inch.
inline constexpr std::int32_t kPixelsPerMetre = 5905;

struct Header {
    std::uint32_t size = kHeaderSize;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = kCompressionRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = kPixelsPerMetre;
    std::int32_t yPelsPerMeter = kPixelsPerMetre;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// Bytes of one pixel row, padded to a multiple of 4.
std::size_t RowStride(int width, int bitCount);
// Bytes between the header and the pixel data: the masks or the colour table.
std::size_t ColorBytes(const Header& header);

// Reads the header; false when the block is too short or the header is not plausible (wrong
// size field, zero or negative width, top-down height, unknown bit count, or a block too
// short for the masks, the table and the pixel data the header announces).
bool ParseHeader(std::span<const std::uint8_t> block, Header& header);
void WriteHeader(const Header& header, std::uint8_t* out);

// A new bottom-up bitmap of the given geometry with zeroed pixels; the colour table (or the
// masks) is written from `colors` (4-byte entries) when given.
std::vector<std::uint8_t> Make(int width, int height, int bitCount, std::uint32_t compression,
                               std::span<const std::uint32_t> colors = {});

// Offset of the pixel data within a valid block.
inline std::size_t PixelOffset(const Header& header) {
    return kHeaderSize + ColorBytes(header);
}

// The picture as 0x00RRGGBB values, rows top-down (for drawing); empty for an invalid block.
std::vector<std::uint32_t> ToRgb32(std::span<const std::uint8_t> block, int& width, int& height);

// A 16-bit 5-5-5 word of a grey level 0..255 (the same 5 bits in each channel).
inline std::uint16_t Grey555(std::uint8_t grey) {
    const std::uint16_t g = grey >> 3;
    return static_cast<std::uint16_t>((g << 10) | (g << 5) | g);
}

// The colour settings of the card libraries (the "OutputFormat" codes).
enum ColorSetting : int {
    Grey256 = 1,
    Grey16 = 2,
    Color256 = 3,
    Color32k = 4,
    Color64k = 5,
    Color16M = 7,
    Color32bit = 8,
};
bool IsColorSetting(int code);

// Encodes a grey picture (rows top-down, width * height bytes) in a colour setting: 8 or 4
// bits with a 256- or 16-entry grey table, 8 bits with a 3-3-2 colour table, 5-5-5 without
// table, 5-6-5 with masks, 24 or 32 bits. Empty for an unknown setting.
std::vector<std::uint8_t> FromGrey(std::span<const std::uint8_t> grey, int width, int height,
                                   int colorSetting);
// The same for a 5-5-5 picture (bits 14-10 red, 9-5 green, 4-0 blue; rows top-down): colour
// settings keep its colours, grey settings take its luminance. A grey picture encodes exactly
// as FromGrey does with its levels.
std::vector<std::uint8_t> FromRgb555(std::span<const std::uint16_t> pixels, int width, int height,
                                     int colorSetting);

} // namespace PackedDib
