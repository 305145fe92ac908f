/*
 * Loads and stores the report font through the profile section "RptFont". Load and Store walk one
 * table of key names, member pointers and defaults, so both cover the same keys in the same order;
 * width has no entry and is never read or written. MulDiv does rounded integer scaling in 64-bit
 * arithmetic.
 */
#include "framework/ReportFont.h"

#include "framework/Profile.h"

#include <cstdint>
#include <cstdlib>

namespace {
const QString kSection = QStringLiteral("RptFont");

// The integer keys of "RptFont" in the order they are stored, with their defaults. A missing
// "Weight" is 0 (the normal weight).
struct IntKey {
    const char* key;
    int ReportFont::*member;
    int fallback;
};
// Each entry binds a key to its member through a pointer-to-member, so storing another field takes
// only one more entry here.
constexpr IntKey kIntKeys[] = {
    {"Height", &ReportFont::height, 16},
    {"Weight", &ReportFont::weight, 0},
    {"Escapement", &ReportFont::escapement, 0},
    {"Orientation", &ReportFont::orientation, 0},
    {"Italic", &ReportFont::italic, 0},
    {"Underline", &ReportFont::underline, 0},
    {"StrikeOut", &ReportFont::strikeOut, 0},
    {"CharSet", &ReportFont::charSet, 0},
    {"OutPrecision", &ReportFont::outPrecision, 1},
    {"ClipPrecision", &ReportFont::clipPrecision, 2},
    {"Quality", &ReportFont::quality, 2},
    {"PitchAndFamily", &ReportFont::pitchAndFamily, 34},
};
const QString kFaceName = QStringLiteral("FaceName");
} // namespace

ReportFont ReportFont::Load() {
    ReportFont f;
    for (const IntKey& k : kIntKeys)
        f.*k.member = Profile::GetInt(kSection, QString::fromLatin1(k.key), k.fallback);
    // A missing face name loads as kNotChosen, which IsChosen treats as no choice.
    f.faceName = Profile::GetString(kSection, kFaceName, kNotChosen);
    return f;
}

void ReportFont::Store() const {
    for (const IntKey& k : kIntKeys)
        Profile::WriteInt(kSection, QString::fromLatin1(k.key), this->*k.member);
    Profile::WriteString(kSection, kFaceName, faceName);
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    // The product of two ints always fits in 64 bits, so it cannot overflow before the division.
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t q = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -q : q);
}
