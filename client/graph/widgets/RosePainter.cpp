/*
 * Paints a direction rose with QPainter: grey rings and cross lines, filled wedges for the sectors
 * scaled against the longest, compass letters, an optional red arrow for the vector azimuth, a
 * title and two lines of notes. Circle fixes the square the rose fills inside the given area, and
 * Draw derives its sizes from that square and from the area's shorter side.
 */
#include "graph/widgets/RosePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadians = M_PI / 180.0;

// A point at `radius` from `centre` toward a compass bearing (clockwise from north, north up).
QPointF Toward(const QPointF& centre, double bearing, double radius) {
    // Screen y grows downward, so north subtracts the cosine: from (50,50) at radius 10, bearing
    // 90 gives (60,50) and bearing 0 gives (50,40).
    return {centre.x() + radius * std::sin(bearing * kRadians),
            centre.y() - radius * std::cos(bearing * kRadians)};
}

} // namespace

QRectF RosePainter::Circle(const QRectF& area) {
    // Room for the title above, the compass letters round and the note below.
    const double margin = std::min(area.width(), area.height()) * 0.12;
    const double side = std::max(1.0, std::min(area.width(), area.height()) - 2 * margin);
    return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
}

void RosePainter::Draw(QPainter& painter, const QRectF& area, const DirectionRose& rose,
                       const RoseNotes& notes) {
    painter.save();
    // Without antialiasing the wedges' pixels are kSectorColor alone, with no blended edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF circle = Circle(area);
    const QPointF centre = circle.center();
    const double radius = circle.width() / 2;
    QFont font = painter.font();
    // Letters are 3.5% of the shorter side and at least 8 pixels: 14 pixels for a 400-pixel side.
    font.setPixelSize(std::max(8, int(std::min(area.width(), area.height()) * 0.035)));
    painter.setFont(font);
    const QFontMetricsF fm(font);

    // Rings and cross lines beneath the sectors.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(170, 170, 170), 0));
    for (double f : {0.25, 0.5, 0.75, 1.0})
        painter.drawEllipse(centre, radius * f, radius * f);
    for (double b : {0.0, 90.0})
        painter.drawLine(Toward(centre, b, radius), Toward(centre, b + 180.0, radius));

    // The sectors: wedges of one colour, no outline, so their extent reads back exactly.
    const double longest = rose.MaxLength();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSectorColor);
    // A longest length of zero or less draws no sectors, which also keeps the division below from
    // dividing by zero.
    for (int k = 0; k < rose.Sectors() && longest > 0; ++k) {
        const double r = radius * rose.Length(k) / longest;
        if (r <= 0.0)
            continue;
        // With 30-degree sectors, sector 1 starts at bearing 30; its arc starts at Qt angle 60 and
        // sweeps -30, clockwise, ending at bearing 60.
        const double from = k * rose.sectorDegrees;
        QPainterPath wedge(centre);
        // Qt's angles run counter-clockwise from three o'clock; a bearing runs clockwise from
        // twelve.
        wedge.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90.0 - from,
                    -double(rose.sectorDegrees));
        wedge.closeSubpath();
        painter.drawPath(wedge);
    }

    // The compass letters.
    painter.setPen(QPen(Qt::black, 0));
    const std::pair<const char*, double> letters[] = {{"N", 0}, {"E", 90}, {"S", 180}, {"W", 270}};
    for (const auto& [letter, bearing] : letters) {
        const QString text = QString::fromLatin1(letter);
        // Each letter sits 0.8 line heights outside the outer ring, centred across its width and
        // roughly on its middle vertically.
        const QPointF at = Toward(centre, bearing, radius + fm.height() * 0.8);
        painter.drawText(QPointF(at.x() - fm.horizontalAdvance(text) / 2,
                                 at.y() + fm.ascent() / 2 - fm.descent() / 2),
                         text);
    }

    // The vector azimuth.
    if (!notes.unreliable && notes.vectorAzimuth >= 0.0) {
        // The arrow is left out for an unreliable note or a negative azimuth; its line is
        // radius/60 wide, at least 2 pixels.
        const double width = std::max(2.0, radius / 60);
        painter.setPen(QPen(kArrowColor, width, Qt::SolidLine, Qt::RoundCap));
        const QPointF tip = Toward(centre, notes.vectorAzimuth, radius * 0.95);
        painter.drawLine(centre, tip);
        QPainterPath head(tip);
        // The head's corners lie a tenth of the radius from the tip, 25 degrees either side of the
        // line back toward the centre.
        head.lineTo(Toward(tip, notes.vectorAzimuth + 155.0, radius * 0.1));
        head.lineTo(Toward(tip, notes.vectorAzimuth - 155.0, radius * 0.1));
        head.closeSubpath();
        painter.setBrush(kArrowColor);
        painter.drawPath(head);
    }

    painter.setPen(QPen(Qt::black, 0));
    // The title fills a band 1.5 line heights tall across the top of the area.
    if (!notes.title.isEmpty())
        painter.drawText(QRectF(area.left(), area.top(), area.width(), fm.height() * 1.5),
                         Qt::AlignCenter, notes.title);
    // A velocity rose gives its outer ring with one decimal, a point count as a whole number.
    const QString scale =
        rose.byVelocity
            ? QStringLiteral("Sector length: summed velocity, outer ring %1 um/sec")
                  .arg(QString::asprintf("%.1f", longest))
            : QStringLiteral("Sector length: points, outer ring %1").arg(longest, 0, 'f', 0);
    const QString note = Rose::Caption(rose, notes);
    // The two lines below the rose get a smaller font where the area is narrow.
    const double widest = std::max(fm.horizontalAdvance(note), fm.horizontalAdvance(scale));
    if (widest > area.width() * 0.96) {
        // The size shrinks in proportion, at least 6 pixels: at 14 pixels, an area 500 wide (limit
        // 480) and a widest line of 600 give 11.
        font.setPixelSize(std::max(6, int(font.pixelSize() * area.width() * 0.96 / widest)));
        painter.setFont(font);
    }
    // These positions still use fm, the metrics of the font before any shrinking; the two lines,
    // 1.1 line heights each, end at the area's bottom.
    const double bottom = area.bottom() - fm.height() * 2.2;
    painter.drawText(QRectF(area.left(), bottom, area.width(), fm.height() * 1.1), Qt::AlignCenter,
                     note);
    painter.drawText(
        QRectF(area.left(), bottom + fm.height() * 1.1, area.width(), fm.height() * 1.1),
        Qt::AlignCenter, scale);
    // Undoes the pen, brush, font and render hint set above.
    painter.restore();
}
