/*
 * Builds a depth profile from a list of well files. Each file is scanned into a chart table, its
 * depth text is split into a number and a unit, and its own summary period is read and applied.
 * The well then takes the period's summary figures and the quartiles of its velocities. A file
 * that fails any of these steps is refused with a message and skipped. After every file is read,
 * depths are brought into the first placed well's unit and the wells are stably sorted by depth.
 * ParseDepth and Quantile are helpers that Compute uses.
 */
#include "run/DepthProfile.h"

#include "document/VnlFile.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartTable.h"
#include "run/DocumentChart.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

std::optional<std::pair<double, QString>> DepthProfile::ParseDepth(const QString& text) {
    // Takes the first optional sign, then digits, then an optional dot-or-comma decimal part.
    // Digits are needed before the separator, so ".5 m" yields 5 with unit "m".
    static const QRegularExpression number(QStringLiteral("([-+]?\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The comma becomes a dot so that "-12,5" parses as -12.5.
    const double value = m.captured(1).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Text before the number is dropped and the rest is trimmed, so "about 42 ft" gives 42 and
    // "ft".
    return std::pair{value, text.mid(m.capturedEnd(1)).trimmed()};
}

double DepthProfile::Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0.0;
    // For sorted {1, 2, 4, 8} and q 0.25, at is 0.75, so low is 0, high is 1, and the result is 1
    // + 1 × 0.75 = 1.75. For q 0.5, at is 1.5, giving 2 + 2 × 0.5 = 3.
    const double at = q * double(sorted.size() - 1);
    const std::size_t low = std::size_t(std::floor(at));
    // The clamp keeps high inside the vector when at falls on the last index (q of 1, or a single
    // value). In that case low and high are equal and that value is returned.
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - double(low));
}

namespace {

// Used in refusal messages, for example "B.vnl (Well B)", or just "B.vnl" when no well name is
// given.
QString Named(const QString& path, const QString& wellName) {
    const QString file = QFileInfo(path).fileName();
    return wellName.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, wellName);
}

// Metres in one unit of a depth text, by its first word ("ft bgl" is in feet); 0 for a unit
// that is neither feet nor metres, or none.
double MetresPerUnit(const QString& unit) {
    // Only the first space-separated word counts, lowercased with dots removed, so "Ft. bgl" gives
    // "ft". An empty unit gives an empty word and so 0.
    const QString word =
        unit.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('.')).trimmed();
    static const QStringList feet{QStringLiteral("ft"), QStringLiteral("feet"),
                                  QStringLiteral("foot"), QStringLiteral("'")};
    static const QStringList metres{QStringLiteral("m"), QStringLiteral("meter"),
                                    QStringLiteral("meters"), QStringLiteral("metre"),
                                    QStringLiteral("metres")};
    if (feet.contains(word))
        return 0.3048;
    if (metres.contains(word))
        return 1.0;
    return 0.0;
}

// One depth axis: every well's depth in the unit of the first well added. Feet and metres are
// converted; a well in another unit (or none, among wells with one) cannot be placed and is
// refused with the reason.
void OneUnit(DepthProfileResult& result) {
    if (result.wells.empty())
        return;
    const QString unit = result.wells.front().unit;
    const double metres = MetresPerUnit(unit);
    std::vector<ProfileWell> placed;
    for (ProfileWell& w : result.wells) {
        // The match is on the exact unit text. Wells typed with the same unknown unit are
        // therefore kept together unconverted, while "Ft" against "ft" goes through conversion.
        if (w.unit == unit) {
            placed.push_back(w);
            continue;
        }
        const double wellMetres = MetresPerUnit(w.unit);
        if (metres == 0.0 || wellMetres == 0.0) {
            result.refused << QStringLiteral("%1: the depth \"%2\" is not in %3 as the first "
                                             "well's; give every depth in feet or metres")
                                  .arg(Named(w.path, w.name), w.depthText,
                                       unit.isEmpty() ? QStringLiteral("no unit")
                                                      : QStringLiteral("\"%1\"").arg(unit));
            continue;
        }
        // With a first well in "m", a well at "100 ft" becomes 100 × 0.3048 / 1 = 30.48. With a
        // first well in "ft", a well at "10 m" becomes about 32.81.
        w.depth = w.depth * wellMetres / metres;
        w.unit = unit;
        placed.push_back(w);
    }
    // Refused wells are dropped from the drawn list; their messages stay in refused.
    result.wells = std::move(placed);
    result.unit = unit;
}

} // namespace

DepthProfileResult DepthProfile::Compute(const QStringList& paths) {
    DepthProfileResult result;
    for (const QString& path : paths) {
        ChartTable table;
        const DocumentScan scan = VnlFile::Scan(
            path, true, [&](const CDataPoint& p) { ChartRows::Append(table, ToChartPoint(p)); });
        // Unusable records are refused before the depth is looked at, so the message names the
        // read problem first.
        if (const Result usable = VnlFile::RecordsUsable(scan, path); !usable.ok) {
            result.refused << usable.message;
            continue;
        }
        const auto depth = ParseDepth(scan.header.depth);
        if (!depth) {
            result.refused << QStringLiteral("%1: the depth \"%2\" holds no number")
                                  .arg(Named(path, scan.header.wellName), scan.header.depth);
            continue;
        }
        // The summary period is read from the file that Period::FileFor derives from the well's
        // own path.
        const ResultWith<SummaryPeriod> period = Period::Read(Period::FileFor(path));
        if (!period.result.ok) {
            result.refused << period.result.message;
            continue;
        }
        ProfileWell w;
        w.path = path;
        w.name = scan.header.wellName;
        w.depthText = scan.header.depth;
        w.depth = depth->first;
        w.unit = depth->second;
        const SummaryFigures f = Period::Compute(table, period.value);
        w.points = f.pointCount;
        w.period = f.period;
        w.vectorAzimuth = f.vectorAzimuth;
        // A well with no points in its period is marked unreliable whatever the summary reports.
        w.unreliable = f.unreliable || f.pointCount == 0;
        w.vectorVelocity = f.vectorVelocity;
        w.resultantLength = f.resultantLength;
        std::vector<double> v;
        for (int r : Period::Rows(table, period.value))
            v.push_back(table.Data(r, 2));
        // Quantile expects ascending input. An empty period gives 0 for all three quantiles.
        std::sort(v.begin(), v.end());
        w.medianVelocity = Quantile(v, 0.5);
        w.lowerQuartile = Quantile(v, 0.25);
        w.upperQuartile = Quantile(v, 0.75);
        result.wells.push_back(w);
    }
    // Units are unified before sorting, so depths given in feet and metres are compared as one
    // scale.
    OneUnit(result);
    // Being stable, wells at equal depth keep the order of their paths.
    std::stable_sort(result.wells.begin(), result.wells.end(),
                     [](const ProfileWell& a, const ProfileWell& b) { return a.depth < b.depth; });
    return result;
}
