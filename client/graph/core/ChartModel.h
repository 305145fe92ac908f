#pragma once

#include "graph/core/ChartTable.h"

#include <QString>

#include <array>
#include <cstdint>

// Colours are 0x00BBGGRR values, as everywhere in the program.
using ChartColor = std::uint32_t;

inline constexpr ChartColor Rgb(int r, int g, int b) {
    return ChartColor(r & 0xFF) | (ChartColor(g & 0xFF) << 8) | (ChartColor(b & 0xFF) << 16);
}

// The font the chart uses for every text: a face, a size in points and style flags.
struct ChartFontSpec {
    static constexpr int kBold = 1;
    static constexpr int kItalic = 2;

    QString face = QStringLiteral("Courier New");
    double size = 8.0;
    int flags = 0;

    bool operator==(const ChartFontSpec&) const = default;
};

// One axis of the chart. The time axis is a category axis labelled with the row labels; the
// direction and velocity axes are value axes.
struct ChartAxis {
    QString title;
    bool automatic = true; // value axes: range from the data
    double minimum = 0.0;
    double maximum = 0.0;
    int majorDivisions = 0;
    int divisionsPerLabel = 1; // time axis: every n-th row is labelled
    int divisionsPerTick = 1;
    bool grid = false;

    bool operator==(const ChartAxis&) const = default;
};

// How one series is drawn: markers of a point style (see PointStyles.h) and a line.
struct ChartSeries {
    bool markerVisible = true;
    int markerStyle = 3;
    double markerSize = 4.0;
    double penWidth = 0.0;
    ChartColor markerColor = 0;
    ChartColor fillColor = 0;
    int lineStyle = 0; // 0: no line, 1: a solid line
    ChartColor lineColor = 0;
    bool hidden = false;
    bool secondaryAxis = false; // drawn against the velocity axis

    bool operator==(const ChartSeries&) const = default;
};

// The state of the well a chart was made from: how many of its records the chart took, and
// the well file's size and modification time when the chart was stored. A stored chart is
// the well's only while all three still hold.
struct WellStamp {
    std::int64_t records = -1; // -1: not known
    std::int64_t size = -1;
    std::int64_t modified = 0; // nanoseconds since 1970
    bool operator==(const WellStamp&) const = default;
};

// The whole chart behind the graph pane: its data table, texts, axes, series and look. It is
// plain data; the view draws it and the chart model file stores it whole.
struct ChartModel {
    enum Axis { TimeAxis = 0, DirectionAxis = 1, VelocityAxis = 2 };
    static constexpr int kSeriesCount = 4;

    ChartTable table;
    QString title;
    QString footnote;
    bool footnoteVisible = true;
    bool legendVisible = true;
    std::array<ChartAxis, 3> axes;
    std::array<ChartSeries, kSeriesCount> series;
    ChartColor backdrop = Rgb(255, 255, 255);
    ChartFontSpec font;
    // The rows below resolution are left out of every series (a setting of the profile, like
    // the series' hidden flags; not part of the model file).
    bool hideBelowResolution = false;
    // The well the stored model was made from (set when it is written, read back with it).
    WellStamp well;

    bool operator==(const ChartModel&) const = default;
};
