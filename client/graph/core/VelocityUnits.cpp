/*
 * Loads and stores the summary's velocity units in the profile and turns them into the page's
 * velocity rows: um/sec, the chosen day unit, and that unit divided by each borehole factor.
 */
#include "graph/core/VelocityUnits.h"

#include "framework/Profile.h"

#include <QLocale>

#include <cmath>

namespace {
const QString kSection = QStringLiteral("Summary");
const QString kUnitsKey = QStringLiteral("Units");
const QString kFactorKey = QStringLiteral("Factor");
} // namespace

VelocityUnits VelocityUnits::Load() {
    VelocityUnits units;
    // An unknown Units text falls back to US, and an empty or invalid Factor falls back to none.
    units.metric =
        ParseMetric(Profile::GetString(kSection, kUnitsKey, QStringLiteral("US"))).value_or(false);
    units.ownFactor = ParseFactor(Profile::GetString(kSection, kFactorKey));
    return units;
}

void VelocityUnits::Store() const {
    Profile::WriteString(kSection, kUnitsKey, Name());
    Profile::WriteString(kSection, kFactorKey,
                         ownFactor ? Velocity::FactorText(*ownFactor) : QString());
}

QString VelocityUnits::Name() const {
    return metric ? QStringLiteral("metric") : QStringLiteral("US");
}

std::optional<bool> VelocityUnits::ParseMetric(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("US"), Qt::CaseInsensitive) == 0)
        return false;
    if (t.compare(QLatin1String("metric"), Qt::CaseInsensitive) == 0)
        return true;
    return std::nullopt;
}

std::optional<double> VelocityUnits::ParseFactor(const QString& text) {
    bool ok = false;
    // Written in the C locale; a decimal comma typed by a user is taken too.
    const double f = QLocale::c().toDouble(QString(text.trimmed()).replace(u',', u'.'), &ok);
    // Accepts 1 < f <= 100: "2,5" gives 2.5, while "1" and "abc" give nothing.
    if (!ok || !std::isfinite(f) || !(f > 1.0) || f > 100.0)
        return std::nullopt;
    return f;
}

QString Velocity::FactorText(double factor) {
    // Rounds to three decimals, then trims: 2.5 becomes "2.500", then "2.5"; 2 ends as "2", and
    // 2.0004 also ends as "2".
    QString text = QString::asprintf("%.3f", factor);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

std::vector<VelocityRow> Velocity::Rows(const VelocityUnits& units) {
    const QString unit = units.metric ? QStringLiteral("m/day") : QStringLiteral("ft/day");
    const double perUm = units.metric ? kMetresPerDay : kFeetPerDay;
    // The um/sec row is the measurement itself (factor and divisor 1); the day-unit row only
    // scales it.
    std::vector<VelocityRow> rows = {{QStringLiteral("um/sec:"), 1.0, 1.0},
                                     {unit + u':', perUm, 1.0}};
    std::vector<double> factors = {2.0, 3.0, 4.0};
    // The own factor is appended after 2, 3 and 4 even when it equals one of them, which gives a
    // repeated row.
    if (units.ownFactor)
        factors.push_back(*units.ownFactor);
    for (double f : factors)
        rows.push_back(
            {QStringLiteral("%1 aquifer, factor %2:").arg(unit, FactorText(f)), perUm, f});
    return rows;
}
