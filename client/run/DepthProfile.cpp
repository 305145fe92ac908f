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
    static const QRegularExpression number(QStringLiteral("([-+]?\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::pair{value, text.mid(m.capturedEnd(1)).trimmed()};
}

double DepthProfile::Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0.0;
    const double at = q * double(sorted.size() - 1);
    const std::size_t low = std::size_t(std::floor(at));
    const std::size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - double(low));
}

namespace {

QString Named(const QString& path, const QString& wellName) {
    const QString file = QFileInfo(path).fileName();
    return wellName.isEmpty() ? file : QStringLiteral("%1 (%2)").arg(file, wellName);
}

} // namespace

DepthProfileResult DepthProfile::Compute(const QStringList& paths) {
    DepthProfileResult result;
    for (const QString& path : paths) {
        ChartTable table;
        const DocumentScan scan = VnlFile::Scan(
            path, true, [&](const CDataPoint& p) { ChartRows::Append(table, ToChartPoint(p)); });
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
        w.unreliable = f.unreliable || f.pointCount == 0;
        w.vectorVelocity = f.vectorVelocity;
        w.resultantLength = f.resultantLength;
        std::vector<double> v;
        for (int r : Period::Rows(table, period.value))
            v.push_back(table.Data(r, 2));
        std::sort(v.begin(), v.end());
        w.medianVelocity = Quantile(v, 0.5);
        w.lowerQuartile = Quantile(v, 0.25);
        w.upperQuartile = Quantile(v, 0.75);
        result.wells.push_back(w);
    }
    std::stable_sort(result.wells.begin(), result.wells.end(),
                     [](const ProfileWell& a, const ProfileWell& b) { return a.depth < b.depth; });
    if (!result.wells.empty()) {
        result.unit = result.wells.front().unit;
        for (const ProfileWell& w : result.wells)
            if (w.unit != result.unit)
                result.unit.clear();
    }
    return result;
}
