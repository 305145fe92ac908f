#pragma once

#include <QString>

#include <optional>
#include <vector>

// The units the summary gives velocities in, besides the measured um/sec: feet per day (US)
// or metres per day (metric), each also divided by the borehole correction factor. Water
// flows faster in the well than in the aquifer around it, which the well draws together; the
// velocity in the well divided by the factor (usually 2 to 4) is the velocity in the
// aquifer. A user may add a factor of their own as a fourth aquifer row.
//
// Profile section "Summary": "Units" = "US" (the default) or "metric"; "Factor" = the user's
// own factor as a decimal number above 1 (empty: none).
struct VelocityUnits {
    bool metric = false;
    std::optional<double> ownFactor;

    bool operator==(const VelocityUnits&) const = default;

    // The profile's units; a value it does not know is taken as the default.
    static VelocityUnits Load();
    void Store() const;

    // "US" or "metric".
    QString Name() const;
    // "US" or "metric" (any case); nothing for another text.
    static std::optional<bool> ParseMetric(const QString& text);
    // A factor a user may give: a finite number above 1 and at most 100.
    static std::optional<double> ParseFactor(const QString& text);
};

// One velocity row of the summary: its label, and the factor and divisor that turn um/sec
// into it (the aquifer rows divide the unit's factor by the correction factor).
struct VelocityRow {
    QString label;
    double factor = 1.0;
    double divisor = 1.0;
};

namespace Velocity {

// One um/sec in ft/day, as the summary has always converted it, and in m/day (exact).
inline constexpr double kFeetPerDay = 0.2840909;
inline constexpr double kMetresPerDay = 0.0864;

// The rows in page order: "um/sec:", then "ft/day:" or "m/day:", then the aquifer rows
// "ft/day aquifer, factor 2:" for 2, 3, 4 and the user's own factor.
std::vector<VelocityRow> Rows(const VelocityUnits& units);

// A factor as its label shows it: "2", "2.5" (at most three decimals, no trailing zeros).
QString FactorText(double factor);

} // namespace Velocity
