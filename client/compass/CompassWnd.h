#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

// The compass rose of the configuration dialog: a green dial with a cross and the letters
// N, E, S, W, and a red needle towards the azimuth with its value at the tip. An azimuth
// below 0 (no reading) shows the dial alone.
class CCompassWnd : public QWidget {
    Q_OBJECT
public:
    // Where everything goes in a client area of the given size.
    struct Geometry {
        QRect dial;          // the green disc, a square
        bool needle = false; // false without a reading
        QPoint centre;       // of the needle
        QPoint tip;          // of the needle
        int radius = 0;
        Qt::Alignment anchor; // the corner of the value text that sits at the tip
        QString text;         // the value, "% 3.0f"
    };

    explicit CCompassWnd(QWidget* parent = nullptr);

    // Degrees; values above 360 are taken modulo 360 (360 itself stays 360).
    void SetAzimuth(double degrees);
    double Azimuth() const { return m_azimuth; }

    static Geometry Layout(const QSize& client, double azimuth);
    // The rectangle of a text of `size` whose `anchor` corner lies at `point`.
    static QRect AnchoredRect(const QPoint& point, const QSize& size, Qt::Alignment anchor);

    QSize sizeHint() const override { return {260, 236}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_azimuth = -1.0;
};
