#pragma once

#include "graph/core/ChartModel.h"
#include "graph/core/ChartPoint.h"
#include "graph/core/GraphItem.h"
#include "graph/core/Summary.h"

#include <cstdint>

class ChartDocument;

// The graph pane's work on its chart model, without any window: adding points, the summary,
// the footnote and title, resetting the chart's look and applying the series styles. The
// pane owns it together with the model, the document link and the items.
class ChartBuilder {
public:
    static constexpr int kSummaryEvery = 32;

    ChartBuilder(ChartModel& model, ChartDocument& document, GraphItems& items)
        : m_model(model), m_document(document), m_items(items) {}

    // Adds a point with particles as the last row (false when it has none). The summary is
    // computed every 32nd point, unless `bulk` (a load computes it once at its end).
    bool AddPoint(const ChartPoint& point, bool bulk = false);

    // Computes the summary of the table as it is now: hands the document its copies (point
    // count, vector azimuth and velocity) and refreshes the footnote; an empty table leaves
    // both alone. Its cost does not grow with the table: the vector comes from running sums,
    // and the other figures (averages, medians, extremes, deviations), which only the summary
    // page shows, are worked out from the same rows when Figures() is first asked for them.
    void ComputeSummary();
    // The figures of the last computation, exact for the rows the table had then.
    const SummaryFigures& Figures();

    // Takes the rows a bulk load built (the table empty before), with their running sums and
    // the first and last point's time, as if each had been added in bulk.
    void TakeLoadedRows(ChartTable&& table, const SummarySums& sums, std::int64_t firstTime,
                        std::int64_t lastTime);

    // The running sums over the table's rows, worked out by a bulk load.
    void TakeSums(const SummarySums& sums) { m_sums = sums; }

    // Replays the rows of a model just read into the document's statistics (and the summary's
    // running sums).
    void ReplayRows();

    // The generated footnote replaces only a generated one unless forced; the user's own
    // footnote survives until the chart is reset.
    void RefreshFootnote(bool forced);
    // The title "well\nDate: date - Depth depth" of the well as it is now. Unless forced, a
    // title the user wrote in the designer stays (its well details may be out of date, but it
    // is the user's; Reset Chart brings the generated one back).
    void SetTitle(bool forced = false);
    // Whether a title is one SetTitle made (of any well) or none.
    static bool IsGeneratedTitle(const QString& title);

    // The chart's look from scratch: axes, titles, series styles, backdrop and font.
    void ResetChart(const ChartFontSpec& font, ChartColor background);
    // The time axis's title: the rows charted and their first and last time. Unless forced, a
    // title the user has written instead is left alone.
    void SetTimeTitle(bool forced);
    void ApplySeriesStyle(const CGraphItem& item, bool zeroPenWidth);
    // The items' styles and hidden flags onto the series.
    void ApplyAllStyles(bool zeroPenWidth);
    // A model of an older version gains column 4, "Particle Count", as green squares.
    bool AddParticleCountColumn();
    // Empties the table (a reload).
    void Clear();

    std::int64_t FirstTime() const { return m_firstTime; }
    std::int64_t LastTime() const { return m_lastTime; }

private:
    void SetTimeDivisions(int rows);
    // The running sums over every row of the table, caught up with it if the table was
    // replaced behind the builder's back.
    const SummarySums& Sums();

    ChartModel& m_model;
    ChartDocument& m_document;
    GraphItems& m_items;
    SummarySums m_sums; // over the first m_sums.count rows of the table
    SummaryFigures m_figures;
    int m_summaryRows = 0;       // rows the last computation covered
    bool m_figuresStale = false; // m_figures holds the vector figures only
    int m_countdown = kSummaryEvery;
    std::int64_t m_firstTime = 0;
    std::int64_t m_lastTime = 0;
};
