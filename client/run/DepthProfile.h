#pragma once

#include "graph/core/SummaryPeriod.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The depth profile across wells: one well measured at several depths (or neighbouring wells)
// shown against depth, to find the zones that carry the flow. Each well gives one line: its
// depth (the number in its depth text, the unit as typed), the number of points, the vector
// azimuth and velocity of its summary, the median velocity with its interquartile range, and
// how consistent its directions are. Each well's own summary period applies.
struct ProfileWell {
    QString path;
    QString name;
    QString depthText;  // as typed, e.g. "42 ft"
    double depth = 0.0; // in the profile's unit
    QString unit;       // what follows the number, e.g. "ft"; may be empty
    int points = 0;
    QString period; // as the summary names it; empty for the whole log
    double vectorAzimuth = -1.0;
    bool unreliable = true;
    double vectorVelocity = 0.0;
    double medianVelocity = 0.0;
    double lowerQuartile = 0.0; // of the velocities, um/sec
    double upperQuartile = 0.0;
    double resultantLength = 0.0; // direction consistency, 0 to 1
};

struct DepthProfileResult {
    std::vector<ProfileWell> wells; // by depth, shallowest first
    // Wells left out, each with its reason: "B.vnl (Well B): the depth "deep" holds no number".
    QStringList refused;
    // The unit of the depth axis: the first well's. Depths in feet and metres are converted to
    // it; a well in another unit is refused.
    QString unit;
};

namespace DepthProfile {

// The first number in a depth text and what follows it: "42 ft" gives 42 and "ft", "-12,5 m"
// -12.5 and "m"; a text without a number gives nothing.
std::optional<std::pair<double, QString>> ParseDepth(const QString& text);

// Reads the wells (a file that cannot be read is refused with its message) and orders them.
DepthProfileResult Compute(const QStringList& paths);

// Quartile q (0.25, 0.5, 0.75) of sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q);

} // namespace DepthProfile
