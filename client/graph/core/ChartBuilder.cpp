/*
 * Keeps the chart model in step with the points added one by one or taken from a load: the table,
 * the time axis's divisions and title, the generated title and footnote, and the series styles.
 * AddPoint appends a row, extends the running sums and counts down to the next summary, which
 * ComputeSummary fills from those sums and hands to the document, whose copies RefreshFootnote
 * then prints. The remaining figures are worked out only when Figures is asked, over the
 * m_summaryRows rows the last summary covered, while m_figuresStale is set. Generated texts are
 * recognised by their form and rewritten only then unless forced, so texts the user wrote stay.
 */
#include "graph/core/ChartBuilder.h"

#include "graph/core/ChartDocument.h"
#include "graph/core/ChartRows.h"
#include "graph/core/PointStyles.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// The prefix that marks a footnote as one RefreshFootnote wrote with figures.
const QString kGeneratedFootnote = QStringLiteral("Vel. Vector: ");
// The footnote written instead when the document's azimuth is negative; only this exact text
// counts as generated.
const QString kUnreliableFootnote = QStringLiteral("Unreliable For Directional Determination");
// The prefix that marks a time title as one SetTimeTitle wrote.
const QString kTimeTitleStart = QStringLiteral("Time (");
} // namespace

void ChartBuilder::SetTimeDivisions(int rows) {
    ChartAxis& time = m_model.axes[ChartModel::TimeAxis];
    // One label per quarter of the rows, never fewer than one: 10 rows give every 2nd row
    // labelled, 3 rows give 1 rather than 0.
    time.divisionsPerLabel = std::max(rows / 4, 1);
    time.divisionsPerTick = time.divisionsPerLabel;
}

bool ChartBuilder::AddPoint(const ChartPoint& point, bool bulk) {
    // A point ChartRows::Append refuses changes nothing else.
    if (!ChartRows::Append(m_model.table, point))
        return false;
    const int rows = m_model.table.RowCount();
    SetTimeDivisions(rows);
    if (rows == 1)
        m_firstTime = point.time;
    m_lastTime = point.time;
    // The sums grow here only while they cover exactly the rows before this one; otherwise Sums()
    // catches them up from the table later.
    if (m_sums.count == rows - 1)
        m_sums.Add(point.direction, point.velocity);
    // The countdown starts at kSummaryEvery, so the 32nd, 64th and so on point reaches zero; in
    // bulk it is still reset, only the summary is skipped.
    if (--m_countdown <= 0) {
        m_countdown = kSummaryEvery;
        if (!bulk)
            ComputeSummary();
    }
    // The footnote shows the document's summary copies, which change only with a summary: a
    // load refreshes it once at its end, and its time title with it.
    if (!bulk) {
        RefreshFootnote(false);
        SetTimeTitle(false);
    }
    return true;
}

const SummarySums& ChartBuilder::Sums() {
    const ChartTable& t = m_model.table;
    // Sums over more rows than the table holds mean the table was replaced by a shorter one, so
    // they are started again from nothing.
    if (m_sums.count > t.RowCount())
        m_sums = SummarySums();
    // Only the rows past the ones already summed are added, reading columns 1 and 2; for example
    // sums over 30 rows and a 35-row table add rows 31 to 35.
    for (int i = m_sums.count + 1; i <= t.RowCount(); ++i)
        m_sums.Add(t.Data(i, 1), t.Data(i, 2));
    return m_sums;
}

void ChartBuilder::ComputeSummary() {
    const ChartTable& t = m_model.table;
    // The figures start empty, so every figure FillVector leaves alone stays at its default until
    // Figures() completes them.
    m_figures = SummaryFigures();
    m_figures.firstTime = t.RowLabel(1);
    m_figures.lastTime = t.RowLabel(t.RowCount());
    Sums().FillVector(m_figures);
    m_summaryRows = t.RowCount();
    // Stale here means only the vector figures are filled; an empty table has nothing more to work
    // out.
    m_figuresStale = m_summaryRows > 0;
    if (m_figures.pointCount == 0)
        return;
    m_document.SetSummaryStatistics(m_figures.pointCount, m_figures.vectorAzimuth,
                                    m_figures.vectorVelocity);
    RefreshFootnote(false);
}

const SummaryFigures& ChartBuilder::Figures() {
    // Rows are only ever appended after a computation (a table replaced or emptied is
    // summarised again before it is shown), so the first rows are the rows it covered.
    if (m_figuresStale) {
        // Only the first m_summaryRows rows count, though the table may have grown since the
        // summary.
        m_figures = Summary::Compute(m_model.table, m_summaryRows);
        m_figuresStale = false;
    }
    return m_figures;
}

void ChartBuilder::TakeLoadedRows(ChartTable&& table, const SummarySums& sums,
                                  std::int64_t firstTime, std::int64_t lastTime) {
    m_model.table = std::move(table);
    m_sums = sums;
    const int rows = m_model.table.RowCount();
    // An empty table leaves the times and countdown as they were.
    if (rows == 0)
        return;
    SetTimeDivisions(rows);
    m_firstTime = firstTime;
    m_lastTime = lastTime;
    // Where the countdown to the next summary would be after adding the rows one by one.
    m_countdown = kSummaryEvery - rows % kSummaryEvery;
}

void ChartBuilder::ReplayRows() {
    const ChartTable& t = m_model.table;
    // Both the document's statistics and the sums come from every row; the document's are only
    // added to, not reset here.
    m_sums = SummarySums();
    for (int i = 1; i <= t.RowCount(); ++i) {
        m_document.AddToStatistics(t.Data(i, 1), t.Data(i, 2));
        m_sums.Add(t.Data(i, 1), t.Data(i, 2));
    }
}

bool ChartBuilder::IsGeneratedTitle(const QString& title) {
    // One line, a line break, then "Date: … - Depth …" with no further line break: the shape
    // SetTitle writes, whatever the well.
    static const QRegularExpression generated(
        QStringLiteral("^[^\\n]*\\nDate: [^\\n]* - Depth [^\\n]*$"));
    return title.isEmpty() || generated.match(title).hasMatch();
}

void ChartBuilder::SetTitle(bool forced) {
    if (!forced && !IsGeneratedTitle(m_model.title))
        return;
    const ChartWell well = m_document.Well();
    m_model.title = QStringLiteral("%1\nDate: %2 - Depth %3").arg(well.name, well.date, well.depth);
}

void ChartBuilder::RefreshFootnote(bool forced) {
    // Both generated texts are replaced; the user's own footnote stays.
    if (!forced && !m_model.footnote.startsWith(kGeneratedFootnote) &&
        m_model.footnote != kUnreliableFootnote)
        return;
    // The title is renewed, unforced, with each footnote.
    SetTitle();
    const double azimuth = m_document.SummaryAzimuth();
    if (azimuth < 0.0)
        m_model.footnote = kUnreliableFootnote;
    else
        m_model.footnote = QString::asprintf("Vel. Vector: %3.2f - Actual Vel (um/sec): %4.2f\n",
                                             azimuth, m_document.SummaryVelocity()) +
                           m_document.PathName() + QStringLiteral("       ");
}

void ChartBuilder::ApplySeriesStyle(const CGraphItem& item, bool zeroPenWidth) {
    // Series numbers are 1-based; a number outside 1 to kSeriesCount leaves every series alone.
    if (item.series < 1 || item.series > ChartModel::kSeriesCount)
        return;
    ChartSeries& s = m_model.series[std::size_t(item.series - 1)];
    s.markerVisible = true;
    s.markerSize = item.size;
    s.markerStyle = PointStyles::Valid(item.style);
    s.penWidth = zeroPenWidth ? 0.0 : item.penWidth;
    // Marker, fill and line all take the item's single colour.
    s.markerColor = item.color;
    s.fillColor = item.color;
    s.lineStyle = item.lineStyle;
    s.lineColor = item.color;
}

void ChartBuilder::ApplyAllStyles(bool zeroPenWidth) {
    for (const CGraphItem& item : m_items) {
        ApplySeriesStyle(item, zeroPenWidth);
        m_model.series[std::size_t(item.series - 1)].hidden = item.hidden;
    }
}

void ChartBuilder::SetTimeTitle(bool forced) {
    ChartAxis& time = m_model.axes[ChartModel::TimeAxis];
    // A title of the user's own (Graph Designer) stays.
    if (!forced && !time.title.startsWith(kTimeTitleStart))
        return;
    const ChartTable& t = m_model.table;
    const int n = t.RowCount();
    time.title = kTimeTitleStart +
                 QStringLiteral("%1 Data Points %2 - %3)").arg(n).arg(t.RowLabel(1), t.RowLabel(n));
}

void ChartBuilder::ResetChart(const ChartFontSpec& font, ChartColor background) {
    const int n = m_model.table.RowCount();
    ChartAxis& time = m_model.axes[ChartModel::TimeAxis];
    SetTimeTitle(true);
    SetTimeDivisions(n);
    time.automatic = false;
    time.grid = false;
    // The forced footnote calls SetTitle unforced; the forced SetTitle right after renews a title
    // the user wrote too.
    RefreshFootnote(true);
    SetTitle(true);
    m_model.legendVisible = true;
    for (const CGraphItem& item : m_items) {
        ApplySeriesStyle(item, false);
        m_model.series[std::size_t(item.series - 1)].secondaryAxis = item.secondaryAxis;
    }
    m_model.backdrop = background;
    m_model.font = font;

    ChartAxis& direction = m_model.axes[ChartModel::DirectionAxis];
    direction.title = QStringLiteral("Direction");
    direction.grid = false;
    direction.automatic = false;
    direction.minimum = 0.0;
    direction.maximum = 360.0;
    // Six divisions of the fixed 0 to 360 range, 60 degrees each.
    direction.majorDivisions = 6;

    ChartAxis& velocity = m_model.axes[ChartModel::VelocityAxis];
    velocity.title = QStringLiteral("Velocity - um/sec");
    velocity.grid = false;
    velocity.automatic = true;
}

bool ChartBuilder::AddParticleCountColumn() {
    ChartTable& t = m_model.table;
    // A table that already has four columns is left as it is, and false tells the caller nothing
    // changed.
    if (t.ColumnCount() == 4)
        return false;
    t.SetColumnCount(4);
    t.SetColumnLabel(4, QStringLiteral("Particle Count"));
    // The fourth series draws column 4.
    ChartSeries& s = m_model.series[3];
    s.markerVisible = true;
    s.markerSize = 4.0;
    s.markerStyle = PointStyles::kSquare;
    s.penWidth = 0.0;
    s.markerColor = Rgb(0, 128, 0);
    s.fillColor = Rgb(0, 128, 0);
    s.lineStyle = 0;
    s.lineColor = Rgb(0, 128, 0);
    return true;
}

void ChartBuilder::Clear() {
    // Any figures still pending are worked out from the rows before they are dropped; with stale
    // cleared and no rows covered, Figures() then returns them unchanged.
    Figures(); // the last summary stays what it was, for the rows it covered
    m_figuresStale = false;
    m_summaryRows = 0;
    m_model.table.SetRowCount(0);
    m_sums = SummarySums();
    m_firstTime = 0;
    m_lastTime = 0;
    // A full countdown, so the 32nd new point computes the next summary.
    m_countdown = kSummaryEvery;
}
