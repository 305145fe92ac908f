/*
 * Builds and reads Windows device-independent bitmaps packed into one byte block: an info header,
 * an optional colour table or three bit masks, then bottom-up pixel rows, each padded to four
 * bytes. FromGrey and FromRgb555 check their input and pass a per-pixel lambda to Encode, which
 * sizes the block through Make and fills rows in one of seven colour settings. ToRgb32 decodes
 * only blocks that ParseHeader accepts, giving top-down 0xRRGGBB pixels. Multi-byte fields go
 * through the little-endian helpers.
 */
#include "devices/PackedDib.h"

#include <cstring>

namespace PackedDib {
namespace {
std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void Write32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
void Write16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
bool KnownBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
// Pictures beyond this are not plausible for a frame grabber; it also keeps sizes in range.
constexpr std::int32_t kMaxSide = 16384;
} // namespace

std::size_t RowStride(int width, int bitCount) {
    // Bits per row rounded up to whole 32-bit words. Example: width 5 at 24 bits is 120 bits, and
    // (120 + 31) / 32 = 4 words, or 16 bytes.
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

std::size_t ColorBytes(const Header& header) {
    // Bit fields carry three 4-byte masks. An indexed picture has clrUsed entries, or 2 to the bit
    // count when clrUsed is 0 (1024 bytes for 8 bits). Deeper pictures have no table.
    if (header.compression == kCompressionBitFields)
        return 12;
    if (header.bitCount <= 8) {
        const std::uint32_t entries = header.clrUsed ? header.clrUsed : 1u << header.bitCount;
        return static_cast<std::size_t>(entries) * 4;
    }
    return 0;
}

bool ParseHeader(std::span<const std::uint8_t> block, Header& h) {
    if (block.size() < kHeaderSize)
        return false;
    const std::uint8_t* p = block.data();
    h.size = Read32(p);
    h.width = static_cast<std::int32_t>(Read32(p + 4));
    h.height = static_cast<std::int32_t>(Read32(p + 8));
    h.planes = Read16(p + 12);
    h.bitCount = Read16(p + 14);
    h.compression = Read32(p + 16);
    h.sizeImage = Read32(p + 20);
    h.xPelsPerMeter = static_cast<std::int32_t>(Read32(p + 24));
    h.yPelsPerMeter = static_cast<std::int32_t>(Read32(p + 28));
    h.clrUsed = Read32(p + 32);
    h.clrImportant = Read32(p + 36);
    // Only positive heights pass, so top-down bitmaps are refused. The fields are filled even when
    // false is returned.
    if (h.size != kHeaderSize || h.width <= 0 || h.height <= 0 || h.width > kMaxSide ||
        h.height > kMaxSide || !KnownBitCount(h.bitCount))
        return false;
    if (h.compression != kCompressionRgb &&
        !(h.compression == kCompressionBitFields && (h.bitCount == 16 || h.bitCount == 32)))
        return false;
    // A table larger than the bit count can index is refused.
    if (h.bitCount <= 8 && h.clrUsed > (1u << h.bitCount))
        return false;
    const std::size_t pixels = RowStride(h.width, h.bitCount) * static_cast<std::size_t>(h.height);
    // The block must hold the header, the table and every padded row.
    return block.size() >= kHeaderSize + ColorBytes(h) + pixels;
}

void WriteHeader(const Header& h, std::uint8_t* p) {
    Write32(p, h.size);
    Write32(p + 4, static_cast<std::uint32_t>(h.width));
    Write32(p + 8, static_cast<std::uint32_t>(h.height));
    Write16(p + 12, h.planes);
    Write16(p + 14, h.bitCount);
    Write32(p + 16, h.compression);
    Write32(p + 20, h.sizeImage);
    Write32(p + 24, static_cast<std::uint32_t>(h.xPelsPerMeter));
    Write32(p + 28, static_cast<std::uint32_t>(h.yPelsPerMeter));
    Write32(p + 32, h.clrUsed);
    Write32(p + 36, h.clrImportant);
}

std::vector<std::uint8_t> Make(int width, int height, int bitCount, std::uint32_t compression,
                               std::span<const std::uint32_t> colors) {
    Header h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<std::uint16_t>(bitCount);
    h.compression = compression;
    h.sizeImage = static_cast<std::uint32_t>(RowStride(width, bitCount) * height);
    h.clrUsed = bitCount <= 8 ? static_cast<std::uint32_t>(colors.size()) : 0;
    // Starts zeroed, which Grey16 encoding needs because it ORs nibbles into the rows.
    std::vector<std::uint8_t> block(kHeaderSize + ColorBytes(h) + h.sizeImage, 0);
    WriteHeader(h, block.data());
    std::uint8_t* table = block.data() + kHeaderSize;
    // Colours beyond the table's room are dropped, so RGB pictures above 8 bits store none. Bit
    // fields get their three masks because ColorBytes gives 12 there.
    for (std::size_t i = 0; i < colors.size() && (i + 1) * 4 <= ColorBytes(h); ++i)
        Write32(table + i * 4, colors[i]);
    return block;
}

bool IsColorSetting(int code) {
    return code == Grey256 || code == Grey16 || code == Color256 || code == Color32k ||
           code == Color64k || code == Color16M || code == Color32bit;
}

namespace {
struct Rgb {
    std::uint8_t r, g, b;
};

// Encodes a picture (rows top-down) in a colour setting; `at(i)` gives pixel i. Grey settings
// take the picture's luminance, which is the grey level itself for a grey picture.
template <typename PixelAt>
std::vector<std::uint8_t> Encode(int width, int height, int colorSetting, PixelAt at) {
    std::vector<std::uint32_t> table;
    int bits = 0;
    std::uint32_t compression = kCompressionRgb;
    switch (colorSetting) {
    case Grey256:
        bits = 8;
        for (std::uint32_t g = 0; g < 256; ++g)
            table.push_back(g << 16 | g << 8 | g);
        break;
    case Grey16:
        bits = 4;
        for (std::uint32_t g = 0; g < 16; ++g)
            table.push_back((g * 17) << 16 | (g * 17) << 8 | g * 17);
        break;
    case Color256:
        bits = 8;
        for (std::uint32_t i = 0; i < 256; ++i) {
            // 3-3-2 table: index bits 7-5 are red, 4-2 green, 1-0 blue, each scaled to 0..255.
            // Example: index 204 gives red 6 * 255 / 7 = 218, green 109, blue 0.
            const std::uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7,
                                b = (i & 3) * 255 / 3;
            table.push_back(r << 16 | g << 8 | b);
        }
        break;
    case Color32k:
        // 5-5-5 with no masks, matching ToRgb32's default masks.
        bits = 16;
        break;
    case Color64k:
        bits = 16;
        compression = kCompressionBitFields;
        table = {0xF800, 0x07E0, 0x001F};
        break;
    case Color16M:
        bits = 24;
        break;
    default:
        // Color32bit, the only setting left after the callers' IsColorSetting checks.
        bits = 32;
        break;
    }
    std::vector<std::uint8_t> block = Make(width, height, bits, compression, table);
    Header h;
    ParseHeader(block, h);
    const std::size_t stride = RowStride(width, bits);
    std::uint8_t* pixels = block.data() + PixelOffset(h);
    for (int y = 0; y < height; ++y) {
        // Bitmap rows run bottom-up: the top picture row is the last one stored.
        std::uint8_t* row = pixels + stride * static_cast<std::size_t>(height - 1 - y);
        const std::size_t first = static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const Rgb c = at(first + static_cast<std::size_t>(x));
            // Exact for grey: 77 + 150 + 29 = 256.
            const auto g = static_cast<std::uint8_t>((77 * c.r + 150 * c.g + 29 * c.b) >> 8);
            switch (colorSetting) {
            case Grey256:
                row[x] = g;
                break;
            case Grey16:
                // Two pixels per byte, the even one in the high nibble. Example: greys 0xAB at x =
                // 0 and 0x5C at x = 1 make 0xA5.
                row[x / 2] |= static_cast<std::uint8_t>((x % 2) ? (g >> 4) : (g & 0xF0));
                break;
            case Color256:
                // Same 3-3-2 layout as the table. Example: r 200, g 100, b 50 give 6 << 5 | 3 << 2
                // | 0 = 204.
                row[x] = static_cast<std::uint8_t>((c.r >> 5) << 5 | (c.g >> 5) << 2 | (c.b >> 6));
                break;
            case Color32k:
                Write16(row + x * 2, static_cast<std::uint16_t>((c.r >> 3) << 10 | (c.g >> 3) << 5 |
                                                                (c.b >> 3)));
                break;
            case Color64k:
                Write16(row + x * 2, static_cast<std::uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 |
                                                                (c.b >> 3)));
                break;
            case Color16M:
                // 24-bit rows store blue, green, red.
                row[x * 3] = c.b;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.r;
                break;
            default:
                Write32(row + x * 4, std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
                break;
            }
        }
    }
    return block;
}

} // namespace

std::vector<std::uint8_t> FromGrey(std::span<const std::uint8_t> grey, int width, int height,
                                   int colorSetting) {
    // Empty on an unknown setting, a non-positive size or fewer than width * height samples.
    if (!IsColorSetting(colorSetting) || width <= 0 || height <= 0 ||
        grey.size() < static_cast<std::size_t>(width) * height)
        return {};
    // Equal channels make the luminance step return the grey level unchanged.
    return Encode(width, height, colorSetting, [grey](std::size_t i) {
        return Rgb{grey[i], grey[i], grey[i]};
    });
}

std::vector<std::uint8_t> FromRgb555(std::span<const std::uint16_t> pixels, int width, int height,
                                     int colorSetting) {
    if (!IsColorSetting(colorSetting) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * height)
        return {};
    // Five bits widened to eight so that white stays white: 31 becomes 255.
    auto widen = [](unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); };
    return Encode(width, height, colorSetting, [pixels, widen](std::size_t i) {
        const unsigned v = pixels[i];
        return Rgb{widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31)};
    });
}

std::vector<std::uint32_t> ToRgb32(std::span<const std::uint8_t> block, int& width, int& height) {
    Header h;
    // Zeroed first, so a refused block reports a 0 by 0 picture.
    width = height = 0;
    if (!ParseHeader(block, h))
        return {};
    width = h.width;
    height = h.height;
    const std::uint8_t* table = block.data() + kHeaderSize;
    const std::uint8_t* pixels = block.data() + PixelOffset(h);
    const std::size_t stride = RowStride(h.width, h.bitCount);
    // Number of entries really in the table; indices at or past it decode as black.
    const std::uint32_t entries = static_cast<std::uint32_t>(ColorBytes(h) / 4);
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.compression == kCompressionBitFields)
        for (int i = 0; i < 3; ++i)
            masks[i] = Read32(table + i * 4);
    auto channel = [](std::uint32_t value, std::uint32_t mask) -> std::uint32_t {
        if (!mask)
            return 0;
        int shift = 0;
        // Finds the mask's lowest set bit, then scales the field so its maximum maps to 255.
        // Example: mask 0x07E0 gives shift 5 and max 63, so a field of 32 becomes 129.
        while (!((mask >> shift) & 1))
            ++shift;
        const std::uint32_t max = mask >> shift;
        return ((value & mask) >> shift) * 255 / max;
    };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = 0;
            if (h.bitCount <= 8) {
                const int perByte = 8 / h.bitCount;
                // Pixels fill each byte from the high bits down: at 4 bits an even x has shift 4,
                // and at 1 bit x % 8 == 0 has shift 7.
                const int shift = 8 - h.bitCount * (x % perByte + 1);
                const std::uint32_t index = (row[x / perByte] >> shift) & ((1u << h.bitCount) - 1);
                rgb = index < entries ? Read32(table + index * 4) & 0xFFFFFF : 0;
            } else if (h.bitCount == 16) {
                const std::uint32_t v = Read16(row + x * 2);
                rgb = channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
            } else if (h.bitCount == 24) {
                rgb = std::uint32_t(row[x * 3 + 2]) << 16 | std::uint32_t(row[x * 3 + 1]) << 8 |
                      row[x * 3];
            } else {
                // The top byte of a 32-bit pixel is dropped.
                rgb = Read32(row + x * 4) & 0xFFFFFF;
            }
            out[static_cast<std::size_t>(y) * width + x] = rgb;
        }
    }
    return out;
}

} // namespace PackedDib
