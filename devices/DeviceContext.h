#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A drawing surface as the card libraries see it (the device context of a window): it can
// tell its colour depth and draw a packed bitmap stretched into a rectangle. The program
// provides the implementation (a window, an off-screen picture, a test recorder).
class IDeviceContext {
public:
    virtual ~IDeviceContext() = default;
    // Bits per pixel of the display; 8 means a palette display.
    virtual int BitsPerPixel() const = 0;
    // Draws the picture (0x00RRGGBB, rows top-down, width * height values) stretched to the
    // rectangle at x, y of the given size. False when the surface cannot draw.
    virtual bool StretchPicture(std::span<const std::uint32_t> rgb, int width, int height, int x,
                                int y, int destWidth, int destHeight) = 0;
};

namespace DeviceDraw {
// Draws a packed bitmap into dc. Returns false for a null context, an invalid bitmap or a
// failed draw.
bool DrawPackedDib(IDeviceContext* dc, std::span<const std::uint8_t> dib, int x, int y, int width,
                   int height);

// The libraries' default palette: made only on a palette display (8 bits per pixel), as
// 256 grey levels or a 3-3-2 colour cube; other displays need none.
class DefaultPalette {
public:
    void Create(const IDeviceContext& dc, bool grey);
    void Release() { m_entries.clear(); }
    const std::vector<std::uint32_t>& Entries() const { return m_entries; }

private:
    std::vector<std::uint32_t> m_entries;
};
} // namespace DeviceDraw
