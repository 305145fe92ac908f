#pragma once

#include "graph/core/ChartModel.h"

#include <QString>

#include <array>
#include <cstdint>

// The persisted look of one chart series. Its profile section is its name; its keys are
// "Size", "Style", "R", "G", "B" and "Hidden".
class CGraphItem {
public:
    CGraphItem(int series, const QString& name, bool secondaryAxis)
        : series(std::int16_t(series)), name(name), secondaryAxis(secondaryAxis) {}

    bool hidden = false;
    std::int16_t series; // 1 to 4: the chart series and data column
    QString name;
    ChartColor color = 0; // marker pen, marker fill and line
    double size = 4.0;
    int style = 3; // index into the point styles
    double penWidth = 0.0;
    int lineStyle = 0; // 0 draws no line
    bool secondaryAxis;
    // The chart's automatic marker is always off.
    static constexpr int AutomaticMarker() { return 0; }

    // Reads the item's section; missing or strange values give the defaults.
    void Load();
    // Writes all six keys.
    void Save() const;
};

// Whether the graph leaves out the points below resolution, stored as a series' hidden flag
// is: section "Below Resolution", key "Hidden".
bool LoadBelowResolutionHidden();
void SaveBelowResolutionHidden(bool hidden);

// The four items, in the order of the series: "Direction", "Velocity" (on the secondary
// axis), "Markers" and "Particle Count".
using GraphItems = std::array<CGraphItem, 4>;
GraphItems MakeGraphItems();
