#pragma once

#include "graph/core/ChartDocument.h"
#include "graph/core/GraphCommands.h"

#include "graph/core/SummaryStream.h"

class CDataPoint;
class CVarnelDoc;
struct DocumentScan;

// What the chart takes of a logged point.
ChartPoint ToChartPoint(const CDataPoint& point);

// The charted rows of the well file at `path` as the summary reads them, the file read anew
// at every pass; `scan` gets each pass's scan (header, records, what went wrong) and must
// outlive the rows. A pass fails when the file cannot be read or is of the older form.
SummaryStream::Rows ChartedRowsOf(const QString& path, DocumentScan& scan);

// The graph panes' access to a measurement document, and the graph's commands of it (series
// shown, print choice): one per document, made with it and shared by its graph panes. It lives
// on the user-interface thread; the log reader it opens is used by a pane's reader thread alone.
class DocumentChart final : public ChartDocument {
public:
    explicit DocumentChart(CVarnelDoc& document);

    GraphCommands& Commands() { return m_commands; }

    QString PathName() const override;
    ChartWell Well() const override;
    bool TakeOpenedMark() override;
    bool IsOlderFormat() const override;
    std::int64_t RecordsRead() const override;
    void AddToStatistics(double direction, double velocity) override;
    std::unique_ptr<LogFigures> NewLogFigures() const override;
    void TakeLogFigures(std::unique_ptr<LogFigures> figures) override;
    void ResetStatistics() override;
    // The document keeps a 16-bit count: a larger one is given as 32767.
    void SetSummaryStatistics(int count, double azimuth, double velocity) override;
    double SummaryAzimuth() const override;
    double SummaryVelocity() const override;
    void RebuildFromTable(const ChartTable& table) override;
    void RereadFile() override;
    ResultWith<std::unique_ptr<ChartPointReader>> OpenLog() override;
    std::optional<ChartPoint> PointOf(const HintObject& hintObject) const override;
    void SetSeriesShown(int series, bool shown) override;

private:
    CVarnelDoc& m_doc;
    GraphCommands m_commands;
};
