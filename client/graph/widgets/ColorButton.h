#pragma once

#include "graph/core/ChartModel.h"

#include <QPushButton>

// A colour swatch: a button filled with its colour; a click asks for another colour through
// the prompt service.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(ChartColor color, QWidget* parent = nullptr);
    ChartColor Color() const { return m_color; }
    void SetColor(ChartColor color);

private:
    ChartColor m_color;
};
