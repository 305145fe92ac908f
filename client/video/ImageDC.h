#pragma once

#include "devices/DeviceContext.h"
#include "video/PreviewThread.h"

#include <QImage>

#include <mutex>

// A drawing surface over an off-screen picture, for a preview drawn by the grab thread and
// shown by a widget on the user-interface thread. It is also the preview window that hands
// itself out as its device context.
class ImageDC : public IDeviceContext, public IPreviewWindow {
public:
    explicit ImageDC(int width, int height, int bitsPerPixel = 32);

    int BitsPerPixel() const override { return m_bitsPerPixel; }
    bool StretchPicture(std::span<const std::uint32_t> rgb, int width, int height, int x, int y,
                        int destWidth, int destHeight) override;

    IDeviceContext* GetDC() override { return this; }
    void ReleaseDC(IDeviceContext*) override {}

    // A copy of the picture as drawn so far, and how many draws it has seen.
    QImage Snapshot() const;
    int DrawCount() const;

private:
    mutable std::mutex m_lock;
    QImage m_image;
    int m_bitsPerPixel;
    int m_draws = 0;
};
