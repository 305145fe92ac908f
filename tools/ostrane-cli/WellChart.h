#pragma once

#include "document/VnlFormat.h"
#include "graph/ChartDocument.h"
#include "graph/ChartModel.h"
#include "graph/Summary.h"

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
