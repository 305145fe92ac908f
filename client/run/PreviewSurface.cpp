/*
 * Copies each picture the grab thread stretches into a single slot guarded by a lock. It queues a
 * call that emits pictureReady only when the slot was empty. Take empties the slot on the
 * receiving thread.
 */
#include "run/PreviewSurface.h"

// Refuses sizes that are zero or negative, and a buffer shorter than width times height pixels:
// 640 by 480 needs 307200.
bool PreviewSurface::StretchPicture(std::span<const std::uint32_t> rgb, int width, int height,
                                    int x, int y, int destWidth, int destHeight) {
    if (width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * height)
        return false;
    // The caller's pixels are only lent for this call: the picture keeps a copy.
    Picture picture{QImage(reinterpret_cast<const uchar*>(rgb.data()), width, height, width * 4,
                           QImage::Format_RGB32)
                        .copy(),
                    QRect(x, y, destWidth, destHeight)};
    if (picture.image.isNull())
        return false;
    bool announce = false;
    {
        std::lock_guard guard(m_lock);
        // A picture still waiting has already been announced, so replacing it only counts; the
        // next Take gets the newer one.
        if (m_waiting)
            ++m_replaced;
        else
            announce = true;
        m_waiting = std::move(picture);
    }
    if (announce)
        QMetaObject::invokeMethod(this, &PreviewSurface::Announce, Qt::QueuedConnection);
    return true;
}

void PreviewSurface::Announce() {
    emit pictureReady();
}

std::optional<PreviewSurface::Picture> PreviewSurface::Take() {
    std::lock_guard guard(m_lock);
    std::optional<Picture> picture = std::move(m_waiting);
    m_waiting.reset();
    return picture;
}

int PreviewSurface::Replaced() const {
    std::lock_guard guard(m_lock);
    return m_replaced;
}
