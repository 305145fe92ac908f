/*
 * A colour swatch button. Its background shows its colour, and a click asks the prompt service for
 * a new colour, starting from the current one.
 */
#include "graph/widgets/ColorButton.h"

#include "framework/Prompts.h"

ColorButton::ColorButton(ChartColor color, QWidget* parent) : QPushButton(parent) {
    setMinimumSize(40, 20);
    SetColor(color);
    connect(this, &QPushButton::clicked, this, [this] {
        if (const std::optional<std::uint32_t> chosen = Prompts().ChooseColor(m_color))
            SetColor(*chosen & 0xFFFFFF);
    });
}

void ColorButton::SetColor(ChartColor color) {
    m_color = color;
    // The low byte is red, the next byte green and the third blue, so 0x0000FF shows as rgb(255,
    // 0, 0).
    setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                      .arg(color & 0xFF)
                      .arg((color >> 8) & 0xFF)
                      .arg((color >> 16) & 0xFF));
}
