#pragma once

#include "graph/core/DirectionRose.h"

#include <QWidget>

#include <functional>

class IChartPane;
class QCheckBox;
class QComboBox;

// Draws a rose picture, scaled to the widget.
class RoseWidget : public QWidget {
    Q_OBJECT
public:
    explicit RoseWidget(QWidget* parent = nullptr);
    void SetPicture(const Rose::Picture& picture);
    const Rose::Picture& Shown() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rose::Picture m_picture;
};

// "Direction Rose": a window of its own beside the document's frame, showing the rose of the
// well's graph (the rows of the summary's period) with a choice of sector width and of what
// a sector's length stands for.
class DirectionRoseWnd : public QWidget {
    Q_OBJECT
public:
    // `make` gives the picture for a sector width and a choice of velocity over count.
    DirectionRoseWnd(std::function<Rose::Picture(int sectorDegrees, bool byVelocity)> make,
                     const QString& wellName, QWidget* parent = nullptr);

    QComboBox* SectorBox() const { return m_sector; }
    QCheckBox* ByVelocityBox() const { return m_byVelocity; }
    RoseWidget* RoseView() const { return m_rose; }
    // Draws the rose again from the well's graph as it is now.
    void Refresh();

private:
    std::function<Rose::Picture(int, bool)> m_make;
    QComboBox* m_sector = nullptr;
    QCheckBox* m_byVelocity = nullptr;
    RoseWidget* m_rose = nullptr;
};

// View > "Direction Rose" of a graph pane: opens (or raises and refreshes) the pane's window.
DirectionRoseWnd* ShowDirectionRose(IChartPane& form);
