/*
 * Adapts a measurement document to the chart interface the graph panes use. Most methods forward
 * to the document. ToChartPoint maps logged points to chart points. ChartedRowsOf gives a summary
 * a row source that scans the file again on each pass. OpenLog opens a loader of its own, reads
 * the header into the document, and hands back a LogReader that streams the remaining records.
 * Figures gathered in a DocumentFigures are merged into the document's statistics when passed back
 * through TakeLogFigures.
 */
#include "run/DocumentChart.h"

#include "document/DataLoader.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartTable.h"

#include <algorithm>

ChartPoint ToChartPoint(const CDataPoint& p) {
    return {p.time, p.direction, p.velocity, p.particleCount, p.marker, p.belowResolution};
}

SummaryStream::Rows ChartedRowsOf(const QString& path, DocumentScan& scan) {
    // The path is captured by value and the scan by reference, which is why scan must outlive the
    // returned rows.
    return [path, &scan](const std::function<void(const SummaryStream::Row&)>& take) {
        scan = VnlFile::Scan(path, true, [&](const CDataPoint& p) {
            // Only points that ChartRows::IsCharted accepts reach the summary.
            if (ChartRows::IsCharted(ToChartPoint(p)))
                take({p.time, p.direction, p.velocity, p.belowResolution});
        });
        // A pass counts as failed if the scan failed or found the older format, even after rows
        // were delivered.
        return scan.result.ok && !scan.olderFormat;
    };
}

namespace {

// The records after the header, read through the document's own loader.
class LogReader final : public ChartPointReader {
public:
    LogReader(std::unique_ptr<CDataLoader> loader, QString path)
        : m_loader(std::move(loader)), m_path(std::move(path)) {}
    // The loader is closed when the reader is destroyed, whether it reached the end or stopped on
    // an error.
    ~LogReader() override { m_loader->Close(); }

    Status Next(ChartPoint& point) override {
        CDataPoint p;
        switch (m_loader->GetArchive()->ReadRecord(p)) {
        case VnlReader::Status::Ok:
            point = ToChartPoint(p);
            return Status::Point;
        case VnlReader::Status::End:
            return Status::End;
        // Both read errors and damaged records end the stream as Error, with the reason given by
        // ErrorString.
        case VnlReader::Status::Error:
        case VnlReader::Status::Damaged:
            break;
        }
        return Status::Error;
    }
    QString ErrorString() const override {
        return VnlFile::CannotRead(m_path, m_loader->GetArchive()->ErrorString());
    }

private:
    std::unique_ptr<CDataLoader> m_loader;
    QString m_path;
};

} // namespace

DocumentChart::DocumentChart(CVarnelDoc& document)
    : m_doc(document), m_commands(document, [&document] { return document.IsGraphEnabled(); }) {}

QString DocumentChart::PathName() const {
    return m_doc.GetPathName();
}

ChartWell DocumentChart::Well() const {
    return {m_doc.Well().wellName, m_doc.Well().date, m_doc.Well().depth, m_doc.Well().declination};
}

bool DocumentChart::TakeOpenedMark() {
    // This is a one-shot mark: it returns true once for each time the document sets its chart
    // model due, then clears it.
    if (!m_doc.ChartModelDue())
        return false;
    m_doc.SetChartModelDue(false);
    return true;
}

bool DocumentChart::IsOlderFormat() const {
    return m_doc.IsOlderFormat();
}

std::int64_t DocumentChart::RecordsRead() const {
    return m_doc.RecordsRead();
}

void DocumentChart::AddToStatistics(double direction, double velocity) {
    m_doc.AddToStatistics(direction, velocity);
}

namespace {
// The document's statistics, filled on the loader thread.
class DocumentFigures final : public LogFigures {
public:
    void Add(double direction, double velocity) override { stats.Add(direction, velocity); }
    LogStatistics stats;
};
} // namespace

std::unique_ptr<LogFigures> DocumentChart::NewLogFigures() const {
    return std::make_unique<DocumentFigures>();
}

void DocumentChart::TakeLogFigures(std::unique_ptr<LogFigures> figures) {
    // Figures of any other LogFigures type fail the cast and are dropped without merging.
    if (const auto* mine = dynamic_cast<const DocumentFigures*>(figures.get()))
        m_doc.MergeStatistics(mine->stats);
}

void DocumentChart::ResetStatistics() {
    m_doc.ResetStatistics();
}

void DocumentChart::SetSummaryStatistics(int count, double azimuth, double velocity) {
    // A negative count reaches the document as 0.
    m_doc.SetSummaryStatistics(std::max(count, 0), azimuth, velocity);
}

double DocumentChart::SummaryAzimuth() const {
    return m_doc.Statistics().summaryDirection;
}

double DocumentChart::SummaryVelocity() const {
    return m_doc.Statistics().summaryVelocity;
}

void DocumentChart::RebuildFromTable(const ChartTable& table) {
    GraphTable rows;
    rows.columnCount = table.ColumnCount();
    rows.rows.reserve(std::size_t(table.RowCount()));
    // Table rows are numbered from 1, and each row copies its label and data columns 1 to 4.
    for (int r = 1; r <= table.RowCount(); ++r)
        rows.rows.push_back({table.RowLabel(r), table.Data(r, 1), table.Data(r, 2),
                             table.Data(r, 3), table.Data(r, 4)});
    m_doc.RebuildFromTable(rows);
}

void DocumentChart::RereadFile() {
    m_doc.RereadFile();
}

ResultWith<std::unique_ptr<ChartPointReader>> DocumentChart::OpenLog() {
    using Opened = ResultWith<std::unique_ptr<ChartPointReader>>;
    auto loader = std::make_unique<CDataLoader>();
    const QString path = m_doc.GetPathName();
    if (!loader->Open(path))
        return Opened::Failure(Result::Failure(loader->ErrorString()));
    const ResultWith<WellHeader> header = loader->GetArchive()->ReadHeader();
    if (!header.result.ok) {
        // On a bad header the loader is closed here because no LogReader exists yet to close it.
        loader->Close();
        return Opened::Failure(Result::Failure(VnlFile::NotADocument(path, header.result.message)));
    }
    // The header goes to the document before the reader is made, so the reader begins at the first
    // record.
    m_doc.TakeHeader(header.value);
    return Opened::Success(std::make_unique<LogReader>(std::move(loader), path));
}

std::optional<ChartPoint> DocumentChart::PointOf(const HintObject& hintObject) const {
    // HintValue yields a null pointer when the hint holds no data point, which gives nullopt.
    if (const CDataPoint* p = HintValue<const CDataPoint*>(hintObject))
        return ToChartPoint(*p);
    return std::nullopt;
}

void DocumentChart::SetSeriesShown(int series, bool shown) {
    // The commands keep a hidden flag, so the shown flag is inverted.
    m_commands.SetSeriesHidden(series, !shown);
}
