/*
 * Wraps one owned packed-bitmap block together with its parsed header and a grab stamp, and hands
 * out views into the block's header, colour and pixel parts at offsets taken from that header.
 * SetImageSize rewrites both the header copy and the header stored in the block, so the two stay
 * equal.
 */
#include "video/VidFrame.h"

#include <algorithm>
#include <cstring>

// A block whose header fails to parse is dropped and null is returned, so no frame exists with an
// unchecked header.
std::unique_ptr<VidFrame> VidFrame::FromPackedDib(std::vector<std::uint8_t> block,
                                                  std::uint32_t stamp) {
    PackedDib::Header header;
    if (!PackedDib::ParseHeader(block, header))
        return nullptr;
    std::unique_ptr<VidFrame> frame(new VidFrame);
    frame->m_block = std::move(block);
    frame->m_header = header;
    frame->m_stamp = stamp;
    return frame;
}

// For the tracking format this is 640-byte rows times 240 rows, or 153600, which equals
// kTrackingPixelBytes.
std::size_t VidFrame::RowBytes() const {
    return PackedDib::RowStride(m_header.width, m_header.bitCount) *
           static_cast<std::size_t>(m_header.height);
}

std::span<const std::uint8_t> VidFrame::HeaderBytes() const {
    return std::span(m_block).first(PackedDib::kHeaderSize);
}

std::span<const std::uint8_t> VidFrame::ColorBytes() const {
    return std::span(m_block).subspan(PackedDib::kHeaderSize, PackedDib::ColorBytes(m_header));
}

std::span<const std::uint8_t> VidFrame::PixelBytes() const {
    const std::size_t rows = RowBytes();
    // A sizeImage of 0, or one claiming more than the rows hold, falls back to the full rows, so
    // the span is never longer than the rows.
    const std::size_t size =
        m_header.sizeImage == 0 || m_header.sizeImage > rows ? rows : m_header.sizeImage;
    return std::span(m_block).subspan(PackedDib::PixelOffset(m_header), size);
}

std::vector<std::uint16_t> VidFrame::PixelWords() const {
    if (m_header.bitCount != 16)
        return {};
    const auto bytes = PixelBytes();
    std::vector<std::uint16_t> words(bytes.size() / 2);
    // The low byte comes first, and an odd trailing byte is dropped.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

void VidFrame::SetImageSize(std::uint32_t bytes) {
    // The clamped size is written into the block as well, so Bytes() and HeaderBytes() agree with
    // Header(); for example, 200000 on a 320 by 240 16-bit frame stores 153600.
    m_header.sizeImage = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, RowBytes()));
    PackedDib::WriteHeader(m_header, m_block.data());
}

bool VidFrame::IsTrackingFormat() const {
    return m_header.width == kTrackingWidth && m_header.height == kTrackingHeight &&
           m_header.bitCount == 16 && m_header.compression == PackedDib::kCompressionRgb &&
           m_header.sizeImage == kTrackingPixelBytes;
}
