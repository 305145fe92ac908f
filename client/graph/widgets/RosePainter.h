#pragma once

#include "graph/core/DirectionRose.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace RosePainter {

// The fill of the sectors: the test reads the picture back by it.
inline const QColor kSectorColor = QColor(40, 90, 200);
inline const QColor kArrowColor = QColor(200, 30, 30);

// The circle the sectors are drawn in, for a picture of `area`.
QRectF Circle(const QRectF& area);

// Draws the rose into `area`: north up, the sectors as wedges from the centre whose radius is
// their length over the longest, rings at a quarter, half and three quarters, the compass
// letters, the arrow of the vector azimuth and a line naming the declination and the scale.
void Draw(QPainter& painter, const QRectF& area, const DirectionRose& rose, const RoseNotes& notes);

} // namespace RosePainter
