#include "compass/CompassWnd.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {
const QColor kDialGreen(66, 171, 27);
constexpr int kDialMargin = 58; // left and right of the dial
constexpr int kLetterInset = 8; // letters inside the dial's edge
constexpr int kNeedleReach = 8; // the needle ends this far outside the dial
// Above and below the dial: the needle's reach and a line of its text, so that neither the
// dial nor the value at the needle's end is cut off in a wide, low rose.
constexpr int kVerticalRoom = kNeedleReach + 18;

Qt::Alignment TextAnchor(double azimuth) {
    if (azimuth == 0.0 || azimuth == 360.0)
        return Qt::AlignBottom | Qt::AlignHCenter;
    if (azimuth <= 90.0)
        return Qt::AlignBottom | Qt::AlignLeft;
    if (azimuth < 180.0)
        return Qt::AlignTop | Qt::AlignLeft;
    if (azimuth == 180.0)
        return Qt::AlignTop | Qt::AlignHCenter;
    if (azimuth <= 270.0)
        return Qt::AlignTop | Qt::AlignRight;
    return Qt::AlignBottom | Qt::AlignRight;
}
} // namespace

CCompassWnd::CCompassWnd(QWidget* parent) : QWidget(parent) {
    setMinimumSize(140, 100);
}

void CCompassWnd::SetAzimuth(double degrees) {
    if (!std::isfinite(degrees)) {
        degrees = -1.0;
    } else if (degrees > 360.0) {
        // Repeated subtraction would run for ever on a huge value: take the remainder.
        degrees = std::fmod(degrees, 360.0);
        if (degrees == 0.0)
            degrees = 360.0;
    }
    m_azimuth = degrees;
    update();
}

CCompassWnd::Geometry CCompassWnd::Layout(const QSize& client, double azimuth) {
    Geometry g;
    // The widest square that leaves its margins; in a low client the height decides, and the
    // dial is centred across.
    const int side = std::max(
        0, std::min(client.width() - 2 * kDialMargin, client.height() - 2 * kVerticalRoom));
    g.dial = QRect((client.width() - side) / 2, (client.height() - side) / 2, side, side);
    if (azimuth < 0)
        return g;
    g.needle = true;
    // With exclusive right and bottom edges, as the rectangle arithmetic of the drawing.
    const int left = g.dial.x() - kNeedleReach;
    const int top = g.dial.y() - kNeedleReach;
    const int width = side + 2 * kNeedleReach;
    const int height = side + 2 * kNeedleReach;
    g.centre = QPoint((left + left + width) / 2, (top + top + height) / 2);
    g.radius = (height / 2 + width / 2) / 2;
    const double a = (azimuth + 90.0) * std::numbers::pi / 180.0;
    g.tip = QPoint(g.centre.x() - static_cast<int>(std::cos(a) * g.radius),
                   g.centre.y() - static_cast<int>(std::sin(a) * g.radius));
    g.anchor = TextAnchor(azimuth);
    g.text = QString::asprintf("% 3.0f", azimuth);
    return g;
}

QRect CCompassWnd::AnchoredRect(const QPoint& point, const QSize& size, Qt::Alignment anchor) {
    int x = point.x();
    if (anchor & Qt::AlignHCenter)
        x -= size.width() / 2;
    else if (anchor & Qt::AlignRight)
        x -= size.width();
    const int y = (anchor & Qt::AlignBottom) ? point.y() - size.height() : point.y();
    return QRect(QPoint(x, y), size);
}

void CCompassWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    const Geometry g = Layout(size(), m_azimuth);
    const QRect& d = g.dial;
    p.setBrush(kDialGreen);
    p.drawEllipse(d);
    const int midX = d.x() + d.width() / 2;
    const int midY = d.y() + d.height() / 2;
    p.drawLine(d.left(), midY, d.x() + d.width(), midY);
    p.drawLine(midX, d.top(), midX, d.y() + d.height());

    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kDialGreen);
    const QRect inner = d.adjusted(kLetterInset, kLetterInset, -kLetterInset, -kLetterInset);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("W"));
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("E"));
    p.drawText(inner, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("N"));
    p.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("S"));
    if (!g.needle)
        return;

    p.setPen(QPen(Qt::red, 2));
    p.drawLine(g.centre, g.tip);
    p.setPen(Qt::black);
    p.setBackground(Qt::white);
    const QSize textSize = p.fontMetrics().size(Qt::TextSingleLine, g.text);
    p.drawText(AnchoredRect(g.tip, textSize, g.anchor), Qt::AlignCenter, g.text);
}
