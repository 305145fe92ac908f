/*
 * Paints the whole swatch in its colour; a left-button release asks the colour chooser, then
 * stores and signals the chosen colour.
 */
#include "tracking/ColorWnd.h"

#include "framework/Prompts.h"

#include <QMouseEvent>
#include <QPainter>

CColorWnd::CColorWnd(QWidget* parent) : QWidget(parent) {
    setMinimumSize(24, 16);
    setCursor(Qt::PointingHandCursor);
}

QColor CColorWnd::ToQColor(ColorRef color) {
    // Red is the low byte: 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void CColorWnd::SetColor(ColorRef color) {
    m_color = color & 0x00FFFFFFu;
    update();
}

void CColorWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_color));
}

void CColorWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // No colour from the chooser leaves the swatch as it was, with no signal.
    if (const auto chosen = Prompts().ChooseColor(m_color)) {
        SetColor(*chosen);
        emit ColorChosen(m_color);
    }
}
