#pragma once

#include "run/DepthProfile.h"

#include <QRectF>

class QPainter;

namespace ProfilePainter {

// Draws the depth profile into `area`: depth downward on the left axis, velocity (um/sec)
// across; for each well its interquartile range as a bar, its median as a tick, its vector
// velocity as a dot and, right of the plot, an arrow of its vector azimuth (north up); below,
// the table of depth, well, points, vector azimuth, vector velocity, median velocity and
// direction consistency.
void Draw(QPainter& painter, const QRectF& area, const DepthProfileResult& profile);

// The table's rows as text, as the picture and ostrane-cli print them.
QStringList TableRows(const DepthProfileResult& profile);

} // namespace ProfilePainter
