/*
 * Paints a depth profile: a title, a plot with depth running down and velocity across, one row of
 * marks and an azimuth circle for each well, and below them the table that TableRows also formats
 * as text. Every size follows from one line height taken from the area's height, and the painter's
 * state is restored at the end.
 */
#include "run/ProfilePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QString Fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

} // namespace

// Negative widths left-align depth and name, and positive ones right-align the numbers. Depth and
// name are cut to their width so the columns stay aligned. An unreliable well prints --- for its
// azimuth but keeps its velocities.
QStringList ProfilePainter::TableRows(const DepthProfileResult& profile) {
    QStringList rows;
    rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                .arg(QStringLiteral("Depth"), -10)
                .arg(QStringLiteral("Well"), -16)
                .arg(QStringLiteral("Points"), 7)
                .arg(QStringLiteral("Vec Az"), 8)
                .arg(QStringLiteral("Vec Vel"), 9)
                .arg(QStringLiteral("Med Vel"), 9)
                .arg(QStringLiteral("Consist."), 9);
    for (const ProfileWell& w : profile.wells)
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                    .arg(w.depthText.left(10), -10)
                    .arg(w.name.left(16), -16)
                    .arg(w.points, 7)
                    .arg(w.unreliable ? QStringLiteral("---") : Fixed(w.vectorAzimuth, 1), 8)
                    .arg(Fixed(w.vectorVelocity, 2), 9)
                    .arg(Fixed(w.medianVelocity, 2), 9)
                    .arg(Fixed(w.resultantLength, 3), 9);
    return rows;
}

void ProfilePainter::Draw(QPainter& painter, const QRectF& area, const DepthProfileResult& p) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    // 2.2% of the area's height, at least 9: an area 600 high gives 13 pixels.
    font.setPixelSize(std::max(9, int(area.height() * 0.022)));
    painter.setFont(font);
    const QFontMetricsF fm(font);
    const double lh = fm.height();

    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), lh * 1.6), Qt::AlignCenter,
                     QStringLiteral("Depth Profile"));

    // The plot takes the upper part, the table the rest.
    const int rows = int(p.wells.size()) + 1;
    // One line for each well, plus the header and a spare line, at 1.15 line heights each; three
    // wells reserve five lines.
    const double tableH = lh * 1.15 * (rows + 1);
    // Leaves room on the left for a label as wide as 0000.0 ft. Keeps at least four line heights
    // of height however many table rows there are.
    const QRectF plot(area.left() + fm.horizontalAdvance(QStringLiteral("0000.0 ft")) + lh,
                      area.top() + lh * 2.2,
                      area.width() * 0.72 - fm.horizontalAdvance(QStringLiteral("0000.0 ft")),
                      std::max(lh * 4, area.height() - tableH - lh * 6.5));
    const double arrowX = plot.right() + (area.right() - plot.right()) / 2;

    // With no wells, the range 0 to 1 is padded to -1 to 2. Otherwise the first and last wells'
    // depths set the ends.
    double vmax = 0.0, dmin = 0.0, dmax = 1.0;
    if (!p.wells.empty()) {
        dmin = p.wells.front().depth;
        dmax = p.wells.back().depth;
    }
    for (const ProfileWell& w : p.wells)
        vmax = std::max({vmax, w.upperQuartile, w.vectorVelocity, w.medianVelocity});
    // Goes 10% past the largest upper quartile, vector or median velocity; if none is above zero,
    // the axis spans 0 to 1.
    vmax = vmax > 0 ? vmax * 1.1 : 1.0;
    // The margin at each end is a tenth of the span, at least 1: wells from 100 to 140 plot from
    // 96 to 144, and a lone well at 50 from 49 to 51.
    const double pad = std::max((dmax - dmin) * 0.1, 1.0);
    dmin -= pad;
    dmax += pad;
    const auto X = [&](double v) { return plot.left() + plot.width() * v / vmax; };
    const auto Y = [&](double d) {
        return plot.top() + plot.height() * (d - dmin) / (dmax - dmin);
    };

    // Axes: depth downward on the left, velocity along the top.
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.setPen(QPen(QColor(200, 200, 200), 0));
    for (int i = 1; i < 5; ++i) {
        const double x = plot.left() + plot.width() * i / 5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter.setPen(Qt::black);
    for (int i = 0; i <= 5; ++i) {
        const double v = vmax * i / 5;
        // Two decimals when the axis top is under 10, otherwise one.
        const QString t = Fixed(v, vmax < 10 ? 2 : 1);
        painter.drawText(QPointF(X(v) - fm.horizontalAdvance(t) / 2, plot.bottom() + lh), t);
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + lh * 1.1, plot.width(), lh * 1.2),
                     Qt::AlignCenter, QStringLiteral("Velocity - um/sec"));
    // The key, in a smaller font where the plot is narrow.
    const QString key =
        QStringLiteral("dot: vector velocity, bar: interquartile range, tick: median velocity");
    QFont small = font;
    // A key wider than the plot gets a font shrunk in proportion, down to no less than 6 pixels.
    if (fm.horizontalAdvance(key) > plot.width())
        small.setPixelSize(
            std::max(6, int(font.pixelSize() * plot.width() / fm.horizontalAdvance(key))));
    painter.setFont(small);
    painter.drawText(QRectF(plot.left(), plot.bottom() + lh * 2.3, plot.width(), lh * 1.2),
                     Qt::AlignCenter, key);
    painter.setFont(font);
    const QString unit = p.unit.isEmpty() ? QString() : QStringLiteral(" ") + p.unit;
    painter.save();
    painter.translate(area.left() + lh * 0.8, plot.center().y());
    // The rotation makes the depth caption read bottom to top, centred on the plot's height.
    painter.rotate(-90);
    painter.drawText(
        QRectF(-plot.height() / 2, -lh, plot.height(), lh * 1.2), Qt::AlignCenter,
        QStringLiteral("Depth%1").arg(p.unit.isEmpty() ? QString() : " (" + p.unit + ")"));
    painter.restore();
    painter.drawText(QPointF(arrowX - fm.horizontalAdvance("Azimuth") / 2, plot.top() - lh * 0.3),
                     QStringLiteral("Azimuth"));

    // Shares the plot height among the wells at 2.5 radii each, clamped to 0.5–1.6 line heights: a
    // 400-high plot with 4 wells gives 40 before clamping. No wells counts as one.
    const double r = std::clamp(plot.height() / (2.5 * std::max<int>(1, int(p.wells.size()))),
                                lh * 0.5, lh * 1.6);
    for (const ProfileWell& w : p.wells) {
        const double y = Y(w.depth);
        const QString label = Fixed(w.depth, 1) + unit;
        painter.setPen(Qt::black);
        // Shifting the baseline by half the ascent less half the descent centres the label on the
        // well's line.
        painter.drawText(QPointF(plot.left() - fm.horizontalAdvance(label) - lh * 0.3,
                                 y + fm.ascent() / 2 - fm.descent() / 2),
                         label);
        painter.setPen(QPen(QColor(120, 120, 120), std::max(2.0, lh * 0.25)));
        painter.drawLine(QPointF(X(w.lowerQuartile), y), QPointF(X(w.upperQuartile), y));
        painter.setPen(QPen(Qt::black, std::max(1.5, lh * 0.12)));
        painter.drawLine(QPointF(X(w.medianVelocity), y - lh * 0.5),
                         QPointF(X(w.medianVelocity), y + lh * 0.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 90, 200));
        painter.drawEllipse(QPointF(X(w.vectorVelocity), y), lh * 0.35, lh * 0.35);
        // The azimuth, north up.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(170, 170, 170), 0));
        painter.drawEllipse(QPointF(arrowX, y), r, r);
        // The azimuth is in degrees clockwise from north, so 90 points right. The tip lies r out
        // and the tail 0.6 r the opposite way. An unreliable well gets only the empty circle.
        if (!w.unreliable) {
            const double a = w.vectorAzimuth * M_PI / 180.0;
            const QPointF tip(arrowX + r * std::sin(a), y - r * std::cos(a));
            const QPointF tail(arrowX - r * 0.6 * std::sin(a), y + r * 0.6 * std::cos(a));
            painter.setPen(QPen(QColor(200, 30, 30), std::max(1.5, lh * 0.12)));
            painter.drawLine(tail, tip);
            QPainterPath head(tip);
            for (double side : {-1.0, 1.0}) {
                // The two barbs run 0.4 r back from the tip, at 0.45 radians either side of the
                // reverse direction.
                const double b = a + M_PI + side * 0.45;
                head.lineTo(tip.x() + r * 0.4 * std::sin(b), tip.y() - r * 0.4 * std::cos(b));
            }
            head.closeSubpath();
            painter.setBrush(QColor(200, 30, 30));
            painter.drawPath(head);
            painter.setBrush(Qt::NoBrush);
        }
    }

    // The table, in a fixed-pitch font so the columns line up.
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(font.pixelSize());
    painter.setFont(mono);
    painter.setPen(Qt::black);
    // The first baseline sits one line below the top of the block reserved for the table.
    double y = area.bottom() - tableH + lh;
    for (const QString& row : TableRows(p)) {
        painter.drawText(QPointF(area.left() + lh, y), row);
        y += lh * 1.15;
    }
    painter.restore();
}
