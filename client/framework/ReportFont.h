#pragma once

#include <QString>

// The font of the printed reports, as the profile section "RptFont" keeps it: a font
// description in printer units. A face name of "Missing" means none has been chosen.
struct ReportFont {
    int height = 16;
    int width = 0; // not stored
    int escapement = 0;
    int orientation = 0;
    int weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int charSet = 0;
    int outPrecision = 1;
    int clipPrecision = 2;
    int quality = 2;
    int pitchAndFamily = 34;
    static inline const QString kNotChosen = QStringLiteral("Missing");
    QString faceName = kNotChosen;

    static ReportFont Load();
    // Writes every key of "RptFont".
    void Store() const;
    bool IsChosen() const { return faceName != kNotChosen && !faceName.isEmpty(); }

    bool operator==(const ReportFont&) const = default;
};

// a * b / c rounded to the nearest integer, halves away from zero, computed without
// overflow; -1 when c is 0.
int MulDiv(int a, int b, int c);
