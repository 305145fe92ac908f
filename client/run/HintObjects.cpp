/*
 * Reads the point or marker letter a hint carries and maps typed keys to marker letters, both
 * through UpperLetter, so either path gives 'A' to 'Z' or 0.
 */
#include "run/HintObjects.h"

#include "document/DataPoint.h"

#include <QChar>
#include <QString>

namespace {
// Only ASCII letters count and anything else gives 0; for example u'q' gives 'Q'.
char UpperLetter(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char>(c - u'a' + 'A');
    if (c >= u'A' && c <= u'Z')
        return static_cast<char>(c);
    return 0;
}
} // namespace

const CDataPoint* HintRead::Point(const HintObject& object) {
    return HintValue<const CDataPoint*>(object, nullptr);
}

char HintRead::Marker(const HintObject& object) {
    if (const auto* c = std::get_if<QChar>(&object))
        return UpperLetter(c->unicode());
    return 0;
}

HintObject HintRead::FromMarker(char letter) {
    return QChar(QLatin1Char(letter));
}

char MarkerOfKey(const QString& text, bool commandModifier) {
    if (commandModifier || text.size() != 1)
        return 0;
    return UpperLetter(text[0].unicode());
}
