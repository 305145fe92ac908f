/*
 * Builds direction roses from the chart table's direction and velocity columns. Empty sizes the
 * per-sector count and velocity arrays, Add bins one row, and Compute runs Add over a row list or
 * over the whole table. OfWell restricts this to a summary period's rows and fills the notes from
 * that period's summary figures and the well. Caption formats the line shown under the rose.
 */
#include "graph/core/DirectionRose.h"

#include "graph/core/ChartTable.h"

#include <algorithm>
#include <cmath>

double DirectionRose::Length(int sector) const {
    if (sector < 0 || sector >= Sectors())
        return 0.0;
    // An out-of-range sector has length 0, so MaxLength of a rose with no sectors is 0 too.
    return byVelocity ? velocities[std::size_t(sector)] : double(counts[std::size_t(sector)]);
}

double DirectionRose::MaxLength() const {
    double m = 0.0;
    for (int k = 0; k < Sectors(); ++k)
        m = std::max(m, Length(k));
    return m;
}

bool Rose::IsSectorChoice(int degrees) {
    return std::find(std::begin(kSectorChoices), std::end(kSectorChoices), degrees) !=
           std::end(kSectorChoices);
}

int Rose::SectorOf(double direction, int sectorDegrees) {
    const double d = Summary::NormalizeDegrees(direction);
    const int sectors = 360 / sectorDegrees;
    // The clamp keeps a direction that normalises to just under 360 in the last sector: 359.9 with
    // 15-degree sectors gives floor(23.99) = 23, the last of 24.
    return std::clamp(int(std::floor(d / sectorDegrees)), 0, sectors - 1);
}

DirectionRose Rose::Empty(int sectorDegrees, bool byVelocity) {
    DirectionRose rose;
    // Any other width falls back to 15, so the sectors always divide 360 evenly, giving 36, 24 or
    // 12 of them.
    rose.sectorDegrees = IsSectorChoice(sectorDegrees) ? sectorDegrees : 15;
    rose.byVelocity = byVelocity;
    const int sectors = 360 / rose.sectorDegrees;
    rose.counts.assign(std::size_t(sectors), 0);
    rose.velocities.assign(std::size_t(sectors), 0.0);
    return rose;
}

void Rose::Add(DirectionRose& rose, double d, double v) {
    // A non-finite value leaves the rose unchanged and is not counted in points.
    if (!std::isfinite(d) || !std::isfinite(v))
        return;
    const std::size_t k = std::size_t(SectorOf(d, rose.sectorDegrees));
    ++rose.counts[k];
    // Velocities are summed as magnitudes, so a negative velocity still lengthens its sector.
    rose.velocities[k] += std::fabs(v);
    ++rose.points;
}

DirectionRose Rose::Compute(const ChartTable& table, const std::vector<int>* rows,
                            int sectorDegrees, bool byVelocity) {
    DirectionRose rose = Empty(sectorDegrees, byVelocity);
    // Direction is column 1 and velocity column 2; a null cell reads as 0, so a row with a null
    // direction falls into sector 0.
    const auto add = [&](int row) { Add(rose, table.Data(row, 1), table.Data(row, 2)); };
    if (rows) {
        for (int r : *rows)
            add(r);
    } else {
        for (int r = 1; r <= table.RowCount(); ++r)
            add(r);
    }
    return rose;
}

Rose::Picture Rose::OfWell(const ChartTable& table, const SummaryPeriod& period,
                           const ChartWell& well, int sectorDegrees, bool byVelocity) {
    Picture picture;
    const std::vector<int> rows = Period::Rows(table, period);
    picture.rose = Compute(table, &rows, sectorDegrees, byVelocity);
    const SummaryFigures f = Period::Compute(table, period);
    picture.notes.vectorAzimuth = f.vectorAzimuth;
    // A period with no points is marked unreliable even when the figures themselves are not.
    picture.notes.unreliable = f.unreliable || f.pointCount == 0;
    picture.notes.declination = well.declination;
    picture.notes.title = well.name;
    picture.notes.logPoints = table.RowCount();
    return picture;
}

QString Rose::Caption(const DirectionRose& rose, const RoseNotes& notes) {
    // logPoints is the whole table's row count: with 187 rows and 105 of them in the period, the
    // caption reads "105 of 187 points".
    const QString points =
        notes.logPoints > rose.points
            ? QStringLiteral("%1 of %2 points").arg(rose.points).arg(notes.logPoints)
            : QStringLiteral("%1 points").arg(rose.points);
    // The declination carries its sign and two decimals, so 7.5 shows as "+7.50".
    return QStringLiteral("%1, %2-degree sectors, true north (Mag. Dec. %3)")
        .arg(points)
        .arg(rose.sectorDegrees)
        .arg(QString::asprintf("%+3.2f", notes.declination).trimmed());
}
