#pragma once

#include "document/VnlFormat.h"
#include "graph/core/ChartDocument.h"
#include "graph/core/ChartModel.h"
#include "graph/core/DirectionRose.h"
#include "graph/core/Summary.h"
#include "graph/core/SummaryPeriod.h"

#include <optional>

// A well's chart built from its document file the way the graph pane builds it on a bulk
// load: the rows of the points with particles, the series styles, chart font and background
// of the profile, the title, footnote and the summary.
struct WellChart {
    WellHeader header;
    ChartModel model;
    SummaryFigures figures;

    ChartWell Well() const {
        return {header.wellName, header.date, header.depth, header.declination};
    }
};

// Reads the document at `path`; on failure prints the reason and returns nothing.
std::optional<WellChart> LoadWellChart(const QString& path);

// The summary of a document's charted rows in `period`, read from the file in passes
// (SummaryStream) rather than held: the same figures as LoadWellChart's table gives, in
// memory that does not grow with the well. On failure prints the reason and returns nothing.
// With `rose`, one more pass makes the rose of the period's rows, as Rose::OfWell does with
// 15 degree sectors.
struct WellSummary {
    WellHeader header;
    SummaryFigures figures;
    Rose::Picture rose;

    ChartWell Well() const {
        return {header.wellName, header.date, header.depth, header.declination};
    }
};
std::optional<WellSummary> SummariseWell(const QString& path, const SummaryPeriod& period,
                                         bool rose = false);
