#pragma once

#include "graph/core/ChartPoint.h"

#include <QString>

#include <cstdint>

class ChartTable;

// How a data point becomes a row of the chart's data table. The graph pane and
// `ostrane-cli summary` both build their rows with it, so both summarise the same rows.
namespace ChartRows {

// The value the "Markers" series shows for a marked point: just above the direction axis.
inline constexpr double kMarkerValue = 361.0;

// A marked row holds 361 plus its letter's code in thousandths ('A' 361.065): the point
// stays just above the axis, and the letter travels with the table and its model file.
inline double MarkerValue(std::uint8_t marker) {
    return kMarkerValue + marker / 1000.0;
}
// The letter of row `row`, 0 when it is not marked or was marked without its letter (361).
char MarkerLetter(const ChartTable& table, int row);

// A point with particles becomes a row; one without is never charted.
inline bool IsCharted(const ChartPoint& p) {
    return p.particleCount != 0;
}

// The row label: the point's time of day, "HH:MM:SS" in local time.
QString TimeLabel(std::int64_t time);
// The seconds after local midnight that the label shows.
int SecondOfDay(std::int64_t time);

// Appends the point as the table's last row; false (and no change) when it is not charted.
bool Append(ChartTable& table, const ChartPoint& point);

} // namespace ChartRows
