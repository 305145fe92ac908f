#pragma once

#include "graph/core/ChartStyle.h"
#include "graph/core/GraphItem.h"
#include "graph/core/VelocityUnits.h"

#include "framework/ReportFont.h"

// The settings the graph pane draws and prints with, as the profile keeps them: the chart
// font ("ChartFont"), the background ("BG Color"), each series' look (the section of its
// name), whether the points below resolution are left out ("Below Resolution"), and for the
// printed summary the report font ("RptFont") and the velocity units ("Summary").
struct GraphSettings {
    ChartFontSettings font;
    ChartColor background = Rgb(255, 255, 255);
    GraphItems items = MakeGraphItems();
    bool hideBelowResolution = false;
    ReportFont reportFont;
    VelocityUnits units;

    // All of them from the profile; each part's defaults where nothing usable is stored.
    // Called by the owners of the panes (the application's side, ostrane-cli), not by the
    // pane.
    static GraphSettings Load();
};

// Where a graph pane's settings live, handed to the pane by its owner. The pane asks for them
// at each moment it needs them, so a look stored from another window shows at its next
// redraw; it hands back what the user changed with the pane's own commands. The owner reads
// and writes the profile (run's ProfileGraphSettings).
class IGraphSettingsStore {
public:
    virtual ~IGraphSettingsStore() = default;
    virtual GraphSettings Load() const = 0;
    // A series shown or hidden: the item's whole look is stored, as the pane has it.
    virtual void StoreSeries(const CGraphItem& item) = 0;
    virtual void StoreBelowResolutionHidden(bool hidden) = 0;
};
