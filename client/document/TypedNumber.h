#pragma once

#include <QLocale>
#include <QString>

#include <cmath>

// A number typed into a dialog field: the C way ("-10.5") or the user's way ("-10,5").
// False for text that is not a finite number.
inline bool ParseTypedNumber(const QString& text, double& value) {
    bool ok = false;
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}
