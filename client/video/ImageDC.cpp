/*
 * Keeps an RGB32 picture, black at first, behind a mutex. StretchPicture scales the caller's
 * pixels onto it and counts the draw, and Snapshot and DrawCount read under the same lock, so
 * drawing and reading threads never touch the picture at once.
 */
#include "video/ImageDC.h"

#include <QPainter>

ImageDC::ImageDC(int width, int height, int bitsPerPixel)
    : m_image(width, height, QImage::Format_RGB32), m_bitsPerPixel(bitsPerPixel) {
    m_image.fill(Qt::black);
}

bool ImageDC::StretchPicture(std::span<const std::uint32_t> rgb, int width, int height, int x,
                             int y, int destWidth, int destHeight) {
    // Rejects empty sizes and a span shorter than width times height pixels; 320 by 240 needs
    // 76800 entries.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height)
        return false;
    const QImage source(reinterpret_cast<const uchar*>(rgb.data()), width, height, width * 4,
                        QImage::Format_RGB32);
    std::lock_guard guard(m_lock);
    QPainter painter(&m_image);
    painter.drawImage(QRect(x, y, destWidth, destHeight), source);
    ++m_draws;
    return true;
}

QImage ImageDC::Snapshot() const {
    std::lock_guard guard(m_lock);
    return m_image.copy();
}

int ImageDC::DrawCount() const {
    std::lock_guard guard(m_lock);
    return m_draws;
}
