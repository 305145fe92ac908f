/*
 * Reads and writes the chart font and background colour in the profile through Profile's typed
 * getters and setters. Load fills a ChartFontSettings from section "ChartFont", repairing a blank
 * face name and an unreadable size, and Save writes it back. The style flags and the style text
 * both come from the weight and italic fields alone. The background colour is three components of
 * 0 to 255 in section "BG Color".
 */
#include "graph/core/ChartStyle.h"

#include "framework/Profile.h"

namespace {
const QString kFont = QStringLiteral("ChartFont");
const QString kBackground = QStringLiteral("BG Color");
constexpr int kFaceNameLimit = 31;

// Clamps a stored colour component into 0..255, so -4 reads as 0 and 300 as 255.
int Byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
} // namespace

int ChartFontSettings::StyleFlags() const {
    // Only a weight of exactly 700 counts as bold, so 600 or 800 sets no bold flag; any nonzero
    // italic counts as italic.
    return (weight == 700 ? ChartFontSpec::kBold : 0) | (italic != 0 ? ChartFontSpec::kItalic : 0);
}

QString ChartFontSettings::StyleText() const {
    QString text;
    if (weight == 700)
        text += QStringLiteral("BOLD ");
    if (italic != 0)
        text += QStringLiteral("ITALIC");
    // An empty text means neither flag: weight 400 with italic 0 gives "REGULAR", and weight 700
    // with italic 1 gives "BOLD ITALIC".
    return text.isEmpty() ? QStringLiteral("REGULAR") : text;
}

ChartFontSettings ChartFontSettings::Load() {
    ChartFontSettings f;
    f.height = Profile::GetInt(kFont, QStringLiteral("Height"), 0);
    f.weight = Profile::GetInt(kFont, QStringLiteral("Weight"), 0);
    f.italic = Profile::GetInt(kFont, QStringLiteral("Italic"), 0);
    f.underline = Profile::GetInt(kFont, QStringLiteral("Underline"), 0);
    f.pitchAndFamily = Profile::GetInt(kFont, QStringLiteral("PitchAndFamily"), 0);
    f.charSet = Profile::GetInt(kFont, QStringLiteral("CharSet"), 1);
    // Cut to 31 characters, so an over-long stored face name never reaches the font; a blank one
    // falls back to Courier New below.
    f.faceName =
        Profile::GetString(kFont, QStringLiteral("FaceName"), QStringLiteral("Courier New"))
            .left(kFaceNameLimit);
    if (f.faceName.trimmed().isEmpty())
        f.faceName = QStringLiteral("Courier New");
    // A size no one can read (0, negative, absurd) is the default size.
    const int size = Profile::GetInt(kFont, QStringLiteral("Size"), 8);
    f.size = size >= 1 && size <= 200 ? size : 8;
    return f;
}

void ChartFontSettings::Save() const {
    Profile::WriteInt(kFont, QStringLiteral("Height"), height);
    // A height of 0 writes only Height and Size, and the weight, italic, face and other
    // logical-font fields already in the profile stay as they were.
    if (height != 0) {
        Profile::WriteInt(kFont, QStringLiteral("Height"), height);
        Profile::WriteInt(kFont, QStringLiteral("Weight"), weight);
        Profile::WriteInt(kFont, QStringLiteral("Italic"), italic);
        Profile::WriteInt(kFont, QStringLiteral("Underline"), underline);
        Profile::WriteInt(kFont, QStringLiteral("PitchAndFamily"), pitchAndFamily);
        Profile::WriteInt(kFont, QStringLiteral("CharSet"), charSet);
        Profile::WriteString(kFont, QStringLiteral("FaceName"), faceName.left(kFaceNameLimit));
    }
    Profile::WriteInt(kFont, QStringLiteral("Size"), size);
}

ChartColor LoadBackgroundColor() {
    return Rgb(Byte(Profile::GetInt(kBackground, QStringLiteral("R"), 255)),
               Byte(Profile::GetInt(kBackground, QStringLiteral("G"), 255)),
               Byte(Profile::GetInt(kBackground, QStringLiteral("B"), 255)));
}

void SaveBackgroundColor(ChartColor color) {
    // Red comes from the low byte of the colour, green from bits 8 to 15 and blue from bits 16 to
    // 23.
    Profile::WriteInt(kBackground, QStringLiteral("R"), int(color & 0xFF));
    Profile::WriteInt(kBackground, QStringLiteral("G"), int((color >> 8) & 0xFF));
    Profile::WriteInt(kBackground, QStringLiteral("B"), int((color >> 16) & 0xFF));
}
