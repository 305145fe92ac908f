#pragma once

#include "graph/core/ChartModel.h"

#include <QString>

// The chart font as the profile keeps it (section "ChartFont"): the fields of a logical font
// for the font dialog, and what the chart uses of it: face, size and style flags.
struct ChartFontSettings {
    int height = 0;
    int weight = 0; // 700 is bold; nothing else is
    int italic = 0;
    int underline = 0;
    int pitchAndFamily = 0;
    int charSet = 1;
    QString faceName = QStringLiteral("Courier New"); // at most 31 characters
    int size = 8;                                     // points

    // Bit 0 bold (weight exactly 700), bit 1 italic.
    int StyleFlags() const;
    // "BOLD ", "ITALIC", both, or "REGULAR".
    QString StyleText() const;
    ChartFontSpec Spec() const { return {faceName, double(size), StyleFlags()}; }

    static ChartFontSettings Load();
    void Save() const;
};

// The chart's background colour, section "BG Color" (white when not stored).
ChartColor LoadBackgroundColor();
void SaveBackgroundColor(ChartColor color);
