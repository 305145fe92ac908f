#pragma once

#include "graph/core/ChartPoint.h"

#include "framework/DocHints.h"
#include "framework/Result.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class ChartTable;

// Reads the points of a document's log one after another, from the first record on. Used by
// the graph's reader thread only, while the user-interface thread goes on.
class ChartPointReader {
public:
    enum class Status { Point, End, Error };
    virtual ~ChartPointReader() = default;
    virtual Status Next(ChartPoint& point) = 0;
    // Why the last Next returned Error, naming the file.
    virtual QString ErrorString() const = 0;
};

// The well description the chart shows in its title and the summary page prints.
struct ChartWell {
    QString name;
    QString date;
    QString depth;
    double declination = 0.0; // magnetic declination, degrees
};

// The running figures a document keeps of its log (counts, sums, extremes), built from every
// point of a bulk load on the loader thread and handed to the document in one update.
class LogFigures {
public:
    virtual ~LogFigures() = default;
    virtual void Add(double direction, double velocity) = 0;
};

// What the graph pane needs of its measurement document. The graph does not know the
// document's classes; the owner of both (the application's child frame, a test) hands the
// pane an implementation over the document. All calls come from the user-interface thread.
class ChartDocument {
public:
    virtual ~ChartDocument() = default;

    virtual QString PathName() const = 0;
    virtual ChartWell Well() const = 0;
    // True, and clears the mark, when the document has just been opened from its file with
    // the graph enabled: the pane may then read its chart model file.
    virtual bool TakeOpenedMark() = 0;
    // A file of the older layout that could not be re-generated.
    virtual bool IsOlderFormat() const = 0;
    // How many records the document found in its file when it read it (opening it).
    virtual std::int64_t RecordsRead() const = 0;

    // The document's running statistics and the summary copies it keeps.
    virtual void AddToStatistics(double direction, double velocity) = 0;
    // Empty figures for a bulk load to fill (on its thread), and the filled ones taken into
    // the document's statistics at once, with one update of its views.
    virtual std::unique_ptr<LogFigures> NewLogFigures() const = 0;
    virtual void TakeLogFigures(std::unique_ptr<LogFigures> figures) = 0;
    virtual void ResetStatistics() = 0;
    virtual void SetSummaryStatistics(int count, double azimuth, double velocity) = 0;
    virtual double SummaryAzimuth() const = 0; // negative: no direction
    virtual double SummaryVelocity() const = 0;

    // Rewrites the document from the chart's table; reads the file again.
    virtual void RebuildFromTable(const ChartTable& table) = 0;
    virtual void RereadFile() = 0;

    // Opens the log for a bulk load: reads the header into the document and gives a reader
    // at the first point, or fails with the reason.
    virtual ResultWith<std::unique_ptr<ChartPointReader>> OpenLog() = 0;
    // The point a new-data-point hint carries, if it carries one.
    virtual std::optional<ChartPoint> PointOf(const HintObject& hintObject) const = 0;
    // Keeps the document's series menu marks in step (series 0 to 3, and 4 for the points
    // below resolution).
    virtual void SetSeriesShown(int series, bool shown) = 0;
};
