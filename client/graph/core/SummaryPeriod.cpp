/*
 * Decides which rows of a well's log fall in the summary period, builds the summary of those rows,
 * and reads and writes the period's side file. Row labels are parsed by ParseTime and fed in table
 * order to PeriodFilter::Take. Take lays each time on a running timeline across midnight and keeps
 * the rows between bounds fixed by the first timed row. Period::Compute copies the kept rows into
 * a fresh table for Summary::Compute.
 */
#include "graph/core/SummaryPeriod.h"

#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartTable.h"

#include "framework/SideFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t kDay = 86400;
// Twelve hours: Take places each row within half a day of the row before, so a step back of more
// than this is read as crossing midnight.
constexpr std::int64_t kHalfDay = kDay / 2;

const QString kFromKey = QStringLiteral("From");
const QString kToKey = QStringLiteral("To");
const QString kSkipKey = QStringLiteral("SkipMinutes");

// The smallest t >= low with t = secondsOfDay modulo a day.
std::int64_t AtOrAfter(std::int64_t low, int secondsOfDay) {
    // low / kDay truncates toward zero, so a negative low starts t a day late, and the loops
    // settle it either way. Example: low = -18000 and secondsOfDay = 79200 (22:00) give t = 79200,
    // then -7200, which is the evening before.
    std::int64_t t = secondsOfDay + kDay * (low / kDay);
    while (t < low)
        t += kDay;
    while (t - kDay >= low)
        t -= kDay;
    return t;
}

} // namespace

std::optional<int> SummaryPeriod::ParseTime(const QString& text) {
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    const int limits[3] = {23, 59, 59};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const QString& p = parts[i];
        values[i] = p.toInt(&ok);
        // Each part must be one or two unsigned digits within its limit: "10:02" gives 36120,
        // while "24:00" and "1:002" give nothing. A missing seconds part stays 0.
        if (!ok || p.isEmpty() || p.size() > 2 || p.startsWith(u'+') || p.startsWith(u'-') ||
            values[i] > limits[i])
            return std::nullopt;
    }
    return values[0] * 3600 + values[1] * 60 + values[2];
}

QString SummaryPeriod::TimeText(int s) {
    // Meant for 0..86399: 36120 gives "10:02:00", but 90000 would show "25:00:00".
    return QString::asprintf("%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
}

bool PeriodFilter::Take(std::optional<int> s) {
    if (!m_period.IsSet())
        return true;
    // An untimed row is left out and leaves m_previous alone, so the next timed row is placed
    // against the last timed one.
    if (!s)
        return false;
    // The row's time on a timeline that goes on across midnight.
    std::int64_t t = *s;
    if (m_previous) {
        // Takes the one time in [previous - 12 h, previous + 12 h): after 86000 (23:53:20), a row
        // at 100 (00:01:40) becomes 86500.
        t = AtOrAfter(*m_previous - kHalfDay, *s);
    } else {
        // The first row with a time sets the bounds.
        const std::int64_t first = t;
        // The skip counts from the first timed row, not from From; with both set, the later bound
        // wins.
        m_low = first + std::int64_t(m_period.skipMinutes) * 60;
        m_high = std::numeric_limits<std::int64_t>::max();
        std::int64_t from = first;
        if (m_period.from) {
            // A start up to six hours before the first row is on its day; an earlier time of
            // day is taken as one on the day after (a log that runs past midnight).
            from = AtOrAfter(first - kDay / 4, *m_period.from);
            m_low = std::max(m_low, from);
        }
        // The end is placed at or after the start, so From 22:00 and To 02:00 end on the next day.
        // Without From, the end is reckoned from the first row.
        if (m_period.to)
            m_high = AtOrAfter(from, *m_period.to);
    }
    m_previous = t;
    // Both bounds are inclusive.
    return t >= m_low && t <= m_high;
}

std::vector<int> Period::Rows(const ChartTable& table, const SummaryPeriod& period) {
    std::vector<int> rows;
    const int n = table.RowCount();
    if (!period.IsSet())
        rows.reserve(std::size_t(n));
    PeriodFilter filter(period);
    for (int i = 1; i <= n; ++i) {
        // Without a period, no label is parsed and the filter takes every row.
        if (filter.Take(period.IsSet() ? SummaryPeriod::ParseTime(table.RowLabel(i))
                                       : std::optional<int>()))
            rows.push_back(i);
    }
    return rows;
}

SummaryFigures Period::Compute(const ChartTable& table, const SummaryPeriod& period) {
    if (!period.IsSet())
        return Summary::Compute(table);
    const std::vector<int> rows = Rows(table, period);
    // Only the two data columns, the labels and the below-resolution flags are carried over,
    // renumbered from 1.
    ChartTable part;
    part.SetColumnCount(2);
    part.SetRowCount(int(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int r = int(k) + 1;
        part.SetData(r, 1, table.Data(rows[k], 1));
        part.SetData(r, 2, table.Data(rows[k], 2));
        part.SetRowLabel(r, table.RowLabel(rows[k]));
        part.SetBelowResolution(r, table.IsBelowResolution(rows[k]));
    }
    SummaryFigures f = Summary::Compute(part);
    const QString counts =
        QStringLiteral("(%1 of %2 points)").arg(rows.size()).arg(table.RowCount());
    // The range uses the labels of the first and last counted rows, while firstTime and lastTime
    // below are those of the whole table.
    f.period = rows.empty() ? QStringLiteral("no points ") + counts
                            : QStringLiteral("%1 - %2 %3")
                                  .arg(part.RowLabel(1), part.RowLabel(part.RowCount()), counts);
    f.firstTime = table.RowCount() > 0 ? table.RowLabel(1) : QString();
    f.lastTime = table.RowLabel(table.RowCount());
    return f;
}

QString Period::FileFor(const QString& documentPath) {
    // The suffix match is case-sensitive; any other path goes through ChartModelFile::NameFor.
    QString name = documentPath.endsWith(QLatin1String(".VTC"))
                       ? documentPath
                       : ChartModelFile::NameFor(documentPath);
    name.chop(4); // ".VTC"
    return name + QStringLiteral(".VTP");
}

ResultWith<SummaryPeriod> Period::Read(const QString& path) {
    SummaryPeriod period;
    // Three short lines; a file of more is no period file.
    SideFile file(path, QStringLiteral("The summary period"), 4096, 256);
    if (file.GetState() == SideFile::State::Missing)
        return ResultWith<SummaryPeriod>::Success(period);
    QByteArray raw;
    while (file.Next(raw)) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Section headers, comment lines and lines without '=' are skipped; unknown keys pass with
        // ok left true.
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u'#') || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool ok = true;
        if (key == kFromKey || key == kToKey) {
            std::optional<int> t;
            // An empty value clears that bound, which is how Write stores an absent one. A
            // repeated key overwrites the earlier value.
            if (!value.isEmpty()) {
                t = SummaryPeriod::ParseTime(value);
                ok = t.has_value();
            }
            (key == kFromKey ? period.from : period.to) = t;
        } else if (key == kSkipKey) {
            const int m = value.toInt(&ok);
            ok = ok && m >= 0 && m <= 24 * 60;
            period.skipMinutes = ok ? m : 0;
        }
        // The first bad line fails the whole read, and nothing read so far is returned.
        if (!ok)
            return ResultWith<SummaryPeriod>::Failure(Result::Failure(
                QStringLiteral("The summary period %1 holds a bad value: %2").arg(path, line)));
    }
    if (!file.Error().isEmpty())
        return ResultWith<SummaryPeriod>::Failure(Result::Failure(file.Error()));
    return ResultWith<SummaryPeriod>::Success(period);
}

Result Period::Write(const QString& path, const SummaryPeriod& period) {
    if (!period.IsSet()) {
        // No period is stored as no file, and an already missing file counts as success.
        if (!QFile::exists(path) || QFile::remove(path))
            return Result::Success();
        return Result::Failure(QStringLiteral("Cannot remove the summary period %1").arg(path));
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    QSaveFile file(path);
    QString text = QStringLiteral("[Period]\n");
    text +=
        kFromKey + u'=' + (period.from ? SummaryPeriod::TimeText(*period.from) : QString()) + u'\n';
    text += kToKey + u'=' + (period.to ? SummaryPeriod::TimeText(*period.to) : QString()) + u'\n';
    text += kSkipKey + u'=' + QString::number(period.skipMinutes) + u'\n';
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Result::Failure(
            QStringLiteral("Cannot write the summary period %1: %2").arg(path, file.errorString()));
    return Result::Success();
}
