#include "run/HintObjects.h"

#include "document/DataPoint.h"

#include <QChar>
#include <QString>

namespace {
char UpperLetter(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return static_cast<char>(c - u'a' + 'A');
    if (c >= u'A' && c <= u'Z')
        return static_cast<char>(c);
    return 0;
}
} // namespace

const CDataPoint* HintObject::Point(const std::any& object) {
    if (const auto* p = std::any_cast<const CDataPoint*>(&object))
        return *p;
    return nullptr;
}

char HintObject::Marker(const std::any& object) {
    if (const auto* c = std::any_cast<QChar>(&object))
        return UpperLetter(c->unicode());
    return 0;
}

std::any HintObject::FromMarker(char letter) {
    return QChar(QLatin1Char(letter));
}

char MarkerOfKey(const QString& text, bool commandModifier) {
    if (commandModifier || text.size() != 1)
        return 0;
    return UpperLetter(text[0].unicode());
}
