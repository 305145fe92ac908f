/*
 * Draws packed bitmaps through an IDeviceContext after turning them into 0x00RRGGBB pixels, and
 * fills the default palette on 8-bit displays.
 */
#include "devices/DeviceContext.h"

#include "devices/PackedDib.h"

namespace DeviceDraw {

bool DrawPackedDib(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y, int width,
                   int height) {
    if (!dc)
        return false;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> rgb = PackedDib::ToRgb32(dib, w, h);
    // An empty result means the bitmap could not be read.
    if (rgb.empty())
        return false;
    return dc->StretchPicture(rgb, w, h, x, y, width, height);
}

void DefaultPalette::Create(const IDeviceContext& dc, bool grey) {
    m_entries.clear();
    if (dc.BitsPerPixel() != 8)
        return;
    for (std::uint32_t i = 0; i < 256; ++i) {
        if (grey) {
            m_entries.push_back(i << 16 | i << 8 | i);
        } else {
            // Index bits 7-5, 4-2 and 1-0 scaled to 255: index 182 gives 182, 182, 170.
            const std::uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7,
                                b = (i & 3) * 255 / 3;
            m_entries.push_back(r << 16 | g << 8 | b);
        }
    }
}

} // namespace DeviceDraw
