#include "framework/ReportFont.h"

#include "framework/Profile.h"

#include <cstdint>
#include <cstdlib>

namespace {
const QString kSection = QStringLiteral("RptFont");

int Get(const char* key, int fallback) {
    return Profile::GetInt(kSection, QString::fromLatin1(key), fallback);
}
void Put(const char* key, int value) {
    Profile::WriteInt(kSection, QString::fromLatin1(key), value);
}
} // namespace

ReportFont ReportFont::Load() {
    ReportFont f;
    f.height = Get("Height", 16);
    // Read twice, the second time with default 0: a missing "Weight" is 0.
    f.weight = Get("Weight", 700);
    f.weight = Get("Weight", 0);
    f.escapement = Get("Escapement", 0);
    f.orientation = Get("Orientation", 0);
    f.italic = Get("Italic", 0);
    f.underline = Get("Underline", 0);
    f.strikeOut = Get("StrikeOut", 0);
    f.charSet = Get("CharSet", 0);
    f.outPrecision = Get("OutPrecision", 1);
    f.clipPrecision = Get("ClipPrecision", 2);
    f.quality = Get("Quality", 2);
    f.pitchAndFamily = Get("PitchAndFamily", 34);
    f.faceName =
        Profile::GetString(kSection, QStringLiteral("FaceName"), QStringLiteral("Missing"));
    return f;
}

void ReportFont::Store() const {
    Put("Height", height);
    Put("Weight", weight);
    Put("Escapement", escapement);
    Put("Orientation", orientation);
    Put("Weight", weight);
    Put("Italic", italic);
    Put("Underline", underline);
    Put("StrikeOut", strikeOut);
    Put("CharSet", charSet);
    Put("OutPrecision", outPrecision);
    Put("ClipPrecision", clipPrecision);
    Put("Quality", quality);
    Put("PitchAndFamily", pitchAndFamily);
    Profile::WriteString(kSection, QStringLiteral("FaceName"), faceName);
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t q = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -q : q);
}
