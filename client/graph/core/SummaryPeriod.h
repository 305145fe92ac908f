#pragma once

#include "graph/core/Summary.h"

#include "framework/Result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class ChartTable;

// The period that counts: the part of a well's log the summary is made of. Right after the
// probe is lowered the water is still stirred, so a user drops the first minutes, or picks
// the time range that shows steady flow; the records stay in the well, only the summary
// (its page, preview, print, copies and ostrane-cli summary) leaves the rest out.
//
// Times are times of day ("HH:MM:SS"), as the chart's row labels show them. A log that runs
// past midnight is followed across it: a row earlier by more than twelve hours than the row
// before starts the next day; a start more than six hours before the first row is on the day
// after it, and a range whose end is earlier than its start ends on the day after. Rows
// without a time in their label lie outside any period.
struct SummaryPeriod {
    std::optional<int> from; // seconds after midnight
    std::optional<int> to;
    int skipMinutes = 0; // minutes after the first row left out

    bool IsSet() const { return from || to || skipMinutes > 0; }
    bool operator==(const SummaryPeriod&) const = default;

    // "10:02", "10:02:00"; nothing for anything else.
    static std::optional<int> ParseTime(const QString& text);
    static QString TimeText(int secondsOfDay);
};

// Follows rows' times of day across midnight, row by row in table order, and tells which
// rows lie in the period: what Period::Rows does over a table, for rows that are read one at
// a time and not kept.
class PeriodFilter {
public:
    explicit PeriodFilter(const SummaryPeriod& period) : m_period(period) {}
    // The next row's time of day (nothing for a row without one); true when the row counts.
    bool Take(std::optional<int> secondOfDay);

private:
    SummaryPeriod m_period;
    std::optional<std::int64_t> m_previous; // the last row's time on the running timeline
    std::int64_t m_low = 0;
    std::int64_t m_high = 0;
};

namespace Period {

// The rows of the table in the period, by number from 1.
std::vector<int> Rows(const ChartTable& table, const SummaryPeriod& period);

// The summary of the rows in the period. Without a period: the summary of every row. With
// one, the count and the figures are those of the rows in it; the first and last time stay
// those of the whole log, and `period` says which rows counted:
// "10:02:00 - 10:40:00 (38 of 45 points)", or "no points (0 of 45 points)".
SummaryFigures Compute(const ChartTable& table, const SummaryPeriod& period);

// The period file of a document (or of its chart model file): beside the chart model file,
// its ".VTC" replaced by ".VTP".
QString FileFor(const QString& documentPath);

// Reads a period file; a missing file is no period. A file that cannot be read, or holds a
// value that is not a time, fails with the reason.
ResultWith<SummaryPeriod> Read(const QString& path);
// Writes the period (removes the file for no period).
Result Write(const QString& path, const SummaryPeriod& period);

} // namespace Period
