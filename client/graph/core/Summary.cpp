#include "graph/core/Summary.h"

#include "graph/core/ChartTable.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;

// The middle value, or the mean of the two middle ones. Reorders the values: a selection in
// linear time, since a full sort of a million values would take most of the time budget.
double Median(double* values, std::size_t n) {
    if (n == 0)
        return 0.0;
    double* upper = values + n / 2;
    std::nth_element(values, upper, values + n);
    if (n % 2)
        return *upper;
    return (*std::max_element(values, upper) + *upper) / 2.0;
}

// Average, median, extremes and population standard deviation of plain numbers. Reorders.
SummaryFigures::Spread LinearSpread(double* values, std::size_t count) {
    SummaryFigures::Spread s;
    if (count == 0)
        return s;
    const double n = double(count);
    double sum = 0.0;
    s.minimum = values[0];
    s.maximum = values[0];
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        sum += v;
        s.minimum = std::min(s.minimum, v);
        s.maximum = std::max(s.maximum, v);
    }
    s.average = sum / n;
    // Deviations from the mean, not the sum of squares less the squared sum: the difference
    // of two large sums loses every digit for values far from 0.
    double squares = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        squares += (values[i] - s.average) * (values[i] - s.average);
    s.stdDev = std::sqrt(squares / n);
    s.median = Median(values, count);
    return s;
}

// Room for the values of one column, kept by each thread from one summary to the next: the
// summary of a large well is recomputed every 32nd live point, and a fresh buffer of
// megabytes costs more in page faults and zero-filling than the figures themselves.
double* Scratch(std::size_t n) {
    thread_local std::unique_ptr<double[]> buffer;
    thread_local std::size_t capacity = 0;
    if (n > capacity) {
        capacity = 0;
        buffer.reset();              // the old one first: never both at once
        buffer.reset(new double[n]); // left uninitialised: every value is written before use
        capacity = n;
    }
    return buffer.get();
}

// Tiny sums are noise of cancelling terms, not a direction.
bool Vanishes(double length, double scale) {
    return !(length > 1e-12 * scale);
}

} // namespace

double Summary::NormalizeDegrees(double degrees) {
    double d = degrees >= 0.0 && degrees < 360.0 ? degrees : std::fmod(degrees, 360.0);
    if (d < 0.0)
        d += 360.0;
    // Rounding may leave a hair below 360, which would read "360.00" for north.
    return d >= 360.0 - 1e-9 ? 0.0 : d;
}

QString Summary::PointCountText(const SummaryFigures& f) {
    const QString count = QString::number(f.pointCount);
    if (f.belowResolution == 0)
        return count;
    return count + QStringLiteral("  (%1 points below resolution)").arg(f.belowResolution);
}

QString Summary::VectorText(const SummaryFigures& f) {
    if (f.unreliable)
        return QStringLiteral("Velocity Vector: *** NOTE: Unreliable for directional "
                              "determination");
    return QStringLiteral("Velocity Vector: Azimuth %1, Actual Velocity %2 um/sec")
        .arg(QString::asprintf("%3.2f", f.vectorAzimuth),
             QString::asprintf("%4.2f", f.vectorVelocity).trimmed());
}

QString Summary::ConsistencyText(const SummaryFigures& f) {
    return QStringLiteral("Direction consistency: resultant length %1, Rayleigh p %2")
        .arg(QString::asprintf("%.3f", f.resultantLength), QString::asprintf("%.3g", f.rayleighP));
}

QString Summary::BriefText(const SummaryFigures& f) {
    const auto spread = [](const SummaryFigures::Spread& s) {
        return QString::asprintf("average %.2f, min %.2f, max %.2f", s.average, s.minimum,
                                 s.maximum);
    };
    QStringList lines{QStringLiteral("Data Points: %1").arg(PointCountText(f))};
    if (f.pointCount > 0) {
        lines << QStringLiteral("Time: %1 - %2").arg(f.firstTime, f.lastTime)
              << QStringLiteral("Direction: %1 degrees").arg(spread(f.direction))
              << QStringLiteral("Velocity: %1 um/sec").arg(spread(f.velocity));
    }
    lines << VectorText(f) << ConsistencyText(f);
    return lines.join(QLatin1Char('\n'));
}

double Summary::RayleighP(int n, double r) {
    if (n < 1)
        return 1.0;
    // Zar, Biostatistical Analysis, eq. 27.4: accurate for every n, unlike exp(-n r^2).
    const double dn = n;
    const double bigR = dn * r;
    const double p =
        std::exp(std::sqrt(1.0 + 4.0 * dn + 4.0 * (dn * dn - bigR * bigR)) - (1.0 + 2.0 * dn));
    return std::clamp(p, 0.0, 1.0);
}

void SummarySums::Add(double direction, double velocity) {
    const double s = std::sin(direction * kRadians);
    const double c = std::cos(direction * kRadians);
    ++count;
    sumSin += s;
    sumCos += c;
    sumVSin += velocity * s;
    sumVCos += velocity * c;
    sumAbsV += std::fabs(velocity);
}

void SummarySums::FillVector(SummaryFigures& f) const {
    f.pointCount = count;
    if (count == 0) {
        f.vectorAzimuth = SummaryFigures::kNoAzimuth;
        f.vectorVelocity = 0.0;
        f.unreliable = true;
        f.resultantLength = 0.0;
        f.rayleighP = 1.0;
        return;
    }
    f.resultantLength = std::min(1.0, std::hypot(sumSin, sumCos) / count);
    f.rayleighP = Summary::RayleighP(count, f.resultantLength);
    // The mean velocity vector: its length is the average velocity times the weighted
    // resultant over the velocity sum, which is the weighted resultant over n.
    const double weighted = std::hypot(sumVSin, sumVCos);
    f.vectorVelocity = weighted / count;
    f.unreliable = Vanishes(weighted, sumAbsV);
    f.vectorAzimuth = f.unreliable
                          ? SummaryFigures::kNoAzimuth
                          : Summary::NormalizeDegrees(std::atan2(sumVSin, sumVCos) / kRadians);
}

double Summary::MeanDirection(const SummarySums& sums) {
    // Directions spread so evenly that they have none are summed as they come (turned by
    // nothing).
    const double resultant = std::hypot(sums.sumSin, sums.sumCos);
    return Vanishes(resultant, sums.count)
               ? 180.0
               : Summary::NormalizeDegrees(std::atan2(sums.sumSin, sums.sumCos) / kRadians);
}

SummaryFigures Summary::Compute(const ChartTable& table, int rows) {
    SummaryFigures f;
    const int n = rows >= 0 && rows < table.RowCount() ? rows : table.RowCount();
    if (n > 0) {
        f.firstTime = table.RowLabel(1);
        f.lastTime = table.RowLabel(n);
    }
    SummarySums sums;
    if (n == 0) {
        sums.FillVector(f);
        return f;
    }

    double* values = Scratch(std::size_t(n));
    for (int i = 1; i <= n; ++i) {
        const double d = table.Data(i, 1);
        const double v = table.Data(i, 2);
        values[i - 1] = v;
        sums.Add(d, v);
        f.belowResolution += table.IsBelowResolution(i) ? 1 : 0;
    }
    sums.FillVector(f);

    f.velocity = LinearSpread(values, std::size_t(n));

    const double mean = Summary::MeanDirection(sums);
    for (int i = 1; i <= n; ++i)
        values[i - 1] = Summary::NormalizeDegrees(table.Data(i, 1) - mean + 180.0);
    f.direction = LinearSpread(values, std::size_t(n));
    const double turnBack = mean - 180.0;
    f.direction.average = Summary::NormalizeDegrees(f.direction.average + turnBack);
    f.direction.median = Summary::NormalizeDegrees(f.direction.median + turnBack);
    f.direction.minimum = Summary::NormalizeDegrees(f.direction.minimum + turnBack);
    f.direction.maximum = Summary::NormalizeDegrees(f.direction.maximum + turnBack);
    return f;
}
