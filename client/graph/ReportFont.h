#pragma once

#include <QString>

// The report font: the font the summary page is printed in, a font description kept in
// printer units in the profile section "RptFont". A face name of "Missing" means that no
// report font has been chosen, and the page then keeps the printer's current font.
struct ReportFont {
    static inline const QString kSection = QStringLiteral("RptFont");
    static inline const QString kNotChosen = QStringLiteral("Missing");

    int height = 16; // printer pixels; negative: the character height without leading
    int width = 0;   // never stored
    int escapement = 0;
    int orientation = 0;
    int weight = 0; // 0: the default weight; 700 and above bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int outPrecision = 1;
    int clipPrecision = 2;
    int quality = 2;
    int pitchAndFamily = 34;
    QString faceName = kNotChosen;

    bool IsChosen() const { return faceName != kNotChosen && !faceName.isEmpty(); }

    // Reads "RptFont"; missing keys keep the defaults above.
    static ReportFont Load();
    // Stores every key; false when the profile cannot be written.
    bool Save() const;
};
