#include "graph/core/ChartRows.h"

#include "graph/core/ChartTable.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// The local time's offset from UTC at a time. Asking the time zone costs microseconds, and a
// load of a million points asks for consecutive times: the offset is kept per quarter hour of
// UTC, since time zones change their offsets only at such moments.
int LocalOffset(std::int64_t time) {
    thread_local std::int64_t cachedSlot = std::numeric_limits<std::int64_t>::min();
    thread_local int cachedOffset = 0;
    // Rounded down, without running past the ends of 64 bits (a damaged record's time).
    const std::int64_t slot = time / 900 - (time % 900 < 0 ? 1 : 0);
    if (slot != cachedSlot) {
        cachedOffset = QDateTime::fromSecsSinceEpoch(time).offsetFromUtc();
        cachedSlot = slot;
    }
    return cachedOffset;
}

} // namespace

int ChartRows::SecondOfDay(std::int64_t time) {
    // The offset is less than a day: added to the second of the day, it never overflows.
    std::int64_t secondOfDay = (time % 86400 + LocalOffset(time)) % 86400;
    if (secondOfDay < 0)
        secondOfDay += 86400;
    return int(secondOfDay);
}

QString ChartRows::TimeLabel(std::int64_t time) {
    const int secondOfDay = SecondOfDay(time);
    const int h = secondOfDay / 3600, m = secondOfDay / 60 % 60, s = secondOfDay % 60;
    const QChar text[8] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u':'),
                           QChar(u'0' + m / 10), QChar(u'0' + m % 10), QChar(u':'),
                           QChar(u'0' + s / 10), QChar(u'0' + s % 10)};
    return QString(text, 8);
}

char ChartRows::MarkerLetter(const ChartTable& table, int row) {
    if (table.IsNull(row, 3))
        return 0;
    const long code = std::lround((table.Data(row, 3) - kMarkerValue) * 1000.0);
    return code > 32 && code < 127 ? char(code) : 0;
}

bool ChartRows::Append(ChartTable& table, const ChartPoint& point) {
    if (!IsCharted(point))
        return false;
    const int row = table.RowCount() + 1;
    table.SetRowCount(row);
    table.SetData(row, 1, point.direction);
    table.SetData(row, 2, point.velocity);
    table.SetRowLabel(row, TimeLabel(point.time));
    table.SetRowTime(row, point.time);
    if (point.marker != 0)
        table.SetData(row, 3, MarkerValue(point.marker));
    table.SetData(row, 4, double(point.particleCount));
    table.SetBelowResolution(row, point.belowResolution);
    return true;
}
