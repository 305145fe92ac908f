/*
 * Appends charted points to a chart table as new rows, each labeled with its local time of day.
 */
#include "graph/ChartRows.h"

#include "graph/ChartTable.h"

#include <QDateTime>

QString ChartRows::TimeLabel(std::int64_t time) {
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("HH:mm:ss"));
}

bool ChartRows::Append(ChartTable& table, const ChartPoint& point) {
    if (!IsCharted(point))
        return false;
    const int row = table.RowCount() + 1;
    table.SetRowCount(row);
    table.SetData(row, 1, point.direction);
    table.SetData(row, 2, point.velocity);
    table.SetRowLabel(row, TimeLabel(point.time));
    // An unmarked point leaves column 3 null, because a new row starts with all cells null.
    if (point.marker != 0)
        table.SetData(row, 3, kMarkerValue);
    table.SetData(row, 4, double(point.particleCount));
    return true;
}
