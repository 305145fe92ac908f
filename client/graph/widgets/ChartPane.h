#pragma once

#include "graph/core/ChartDocument.h"
#include "graph/core/ChartModel.h"
#include "graph/core/GraphSettings.h"
#include "graph/core/Summary.h"

#include <QString>

class ChartView;
class QWidget;

// What the graph pane's commands (printing, images, the summary period, the direction rose)
// need of the pane: its chart, its well and its files. The pane implements it; the commands
// see only this, so they and the pane do not depend on each other.
class IChartPane {
public:
    virtual ~IChartPane() = default;

    // The pane's widget: the parent of the windows a command opens.
    virtual QWidget* PaneWidget() = 0;
    virtual const ChartModel& Model() const = 0;
    // The chart on screen (never null while the pane lives).
    virtual ChartView* Chart() const = 0;
    virtual ChartWell Well() const = 0;
    // The folder of the document's file (empty without a file).
    virtual QString DocumentFolder() const = 0;
    // The chart model file beside the document (empty without a file).
    virtual QString ModelFileName() const = 0;
    // Computes the summary now (before printing) and shows its footnote.
    virtual void ComputeSummary() = 0;
    // The figures of the last summary (worked out in full when first asked for).
    virtual const SummaryFigures& Figures() = 0;
    // The settings as stored now (the report font and units for printing).
    virtual GraphSettings Settings() const = 0;
};
