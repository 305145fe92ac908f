#pragma once

#include "tracking/ResultImage.h"

#include <QWidget>

// A colour swatch: a plain area painted in its colour (0x00BBGGRR). Releasing the left mouse
// button on it opens the colour chooser, preset to the current colour; a colour chosen there
// becomes the swatch's colour.
class CColorWnd : public QWidget {
    Q_OBJECT
public:
    explicit CColorWnd(QWidget* parent = nullptr);

    ColorRef Color() const { return m_color; }
    void SetColor(ColorRef color);

    static QColor ToQColor(ColorRef color);

signals:
    // After the user chose a colour.
    void ColorChosen(ColorRef color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ColorRef m_color = 0;
};
