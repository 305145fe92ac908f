#pragma once

#include <QString>
#include <QStringList>

// The marker styles a series can take, by index (the "Data Point Style" list).
namespace PointStyles {

inline constexpr int kCount = 15;
inline constexpr int kDefault = 3; // "Star"
inline constexpr int kSquare = 5;

inline QStringList Names() {
    return {QStringLiteral("Dash"),
            QStringLiteral("Plus"),
            QStringLiteral("X"),
            QStringLiteral("Star"),
            QStringLiteral("Circle"),
            QStringLiteral("Square"),
            QStringLiteral("Diamond"),
            QStringLiteral("Up Triangle"),
            QStringLiteral("Down Triangle"),
            QStringLiteral("Filled Circle"),
            QStringLiteral("Filled Square"),
            QStringLiteral("Filled Diamond"),
            QStringLiteral("Filled Up Triangle"),
            QStringLiteral("Filled Down Triangle"),
            QStringLiteral("3D Ball")};
}

// A style outside the list (a strange profile value) is drawn as the default.
inline int Valid(int style) {
    return style >= 0 && style < kCount ? style : kDefault;
}

} // namespace PointStyles
