#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>

#include <memory>

class WmfEngine;

// A paint device that records what is painted on it as a placeable Windows metafile (the
// 16-bit WMF format with its Aldus header): lines and polygons with pens and solid brushes,
// ellipses and rectangles as polygons, text as text records with its font and angle, and
// images as device-independent bitmaps. Gradients come out in one colour of theirs; clipping
// is not recorded. Coordinates are device pixels at 96 per inch, so the picture must stay
// within 32767 pixels each way.
//
// Usage: paint with a QPainter, end the painter, then take Data() or Save().
class WmfWriter final : public QPaintDevice {
public:
    explicit WmfWriter(const QSize& size);
    ~WmfWriter() override;

    QPaintEngine* paintEngine() const override;

    // The whole file; complete only after the painter has ended.
    QByteArray Data() const;
    bool Save(const QString& path) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<WmfEngine> m_engine;
};
