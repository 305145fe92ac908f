/*
 * Builds a well's chart, or only its summary, from a document file for the command-line tool,
 * without a live document. FileChartDocument serves as the builder's ChartDocument: it answers the
 * path and well, keeps the summary azimuth and velocity the builder sets, and ignores or refuses
 * everything else. LoadWellChart reads the header first, then streams every record into a
 * ChartBuilder and applies the profile's styles, font and background before it computes the
 * summary. SummariseWell instead reads the file in passes through SummaryStream, with one extra
 * pass for the rose when asked.
 */
#include "WellChart.h"

#include "Cli.h"

#include "document/VnlFile.h"
#include "graph/core/ChartBuilder.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartStyle.h"
#include "graph/core/GraphItem.h"
#include "graph/core/SummaryStream.h"
#include "run/DocumentChart.h"

namespace {

// The document as the chart builder sees it: the file's header and the summary copies; the
// rest of the pane's traffic with a live document has nothing to do here.
class FileChartDocument final : public ChartDocument {
public:
    FileChartDocument(QString path, ChartWell well) : m_path(std::move(path)), m_well(well) {}

    QString PathName() const override { return m_path; }
    ChartWell Well() const override { return m_well; }
    bool TakeOpenedMark() override { return false; }
    bool IsOlderFormat() const override { return false; }
    std::int64_t RecordsRead() const override { return -1; }
    void AddToStatistics(double, double) override {}
    std::unique_ptr<LogFigures> NewLogFigures() const override { return nullptr; }
    void TakeLogFigures(std::unique_ptr<LogFigures>) override {}
    void ResetStatistics() override {}
    void SetSummaryStatistics(int, double azimuth, double velocity) override {
        m_azimuth = azimuth;
        m_velocity = velocity;
    }
    double SummaryAzimuth() const override { return m_azimuth; }
    double SummaryVelocity() const override { return m_velocity; }
    void RebuildFromTable(const ChartTable&) override {}
    void RereadFile() override {}
    // Opening the log always fails with an empty message, so nothing can reread the records
    // through this document.
    ResultWith<std::unique_ptr<ChartPointReader>> OpenLog() override {
        return ResultWith<std::unique_ptr<ChartPointReader>>::Failure(Result::Failure(QString()));
    }
    std::optional<ChartPoint> PointOf(const HintObject&) const override { return std::nullopt; }
    void SetSeriesShown(int, bool) override {}

private:
    QString m_path;
    ChartWell m_well;
    // Until the builder calls SetSummaryStatistics, the azimuth reads as
    // SummaryFigures::kNoAzimuth and the velocity as zero.
    double m_azimuth = SummaryFigures::kNoAzimuth;
    double m_velocity = 0.0;
};

// Whether a scan of the whole well gave figures worth reporting; says why not.
bool ScanUsable(const DocumentScan& scan, const QString& path) {
    const Result usable = VnlFile::RecordsUsable(scan, path);
    if (!usable.ok)
        CliErr(usable.message);
    return usable.ok;
}

} // namespace

std::optional<WellChart> LoadWellChart(const QString& path) {
    WellChart chart;
    // This first scan has no record callback and is used only for its result and header; a failure
    // here ends the load before any chart work.
    const DocumentScan head = VnlFile::Scan(path, false);
    if (!head.result.ok) {
        CliErr(head.result.message);
        return std::nullopt;
    }
    chart.header = head.header;
    // The well comes from the header just read, so chart.header must be set before this line.
    FileChartDocument document(path, chart.Well());
    GraphItems items = MakeGraphItems();
    for (CGraphItem& item : items)
        item.Load();
    ChartBuilder builder(chart.model, document, items);
    builder.AddParticleCountColumn();
    // The records go straight into the chart as they are read: no second copy of the log.
    const DocumentScan scan = VnlFile::Scan(
        path, true, [&](const CDataPoint& p) { builder.AddPoint(ToChartPoint(p), true); });
    // The check comes after the scan, so points from a file that failed part-way may already be in
    // the builder; they are dropped along with the local chart.
    if (!ScanUsable(scan, path))
        return std::nullopt;
    builder.ResetChart(ChartFontSettings::Load().Spec(), LoadBackgroundColor());
    builder.ApplyAllStyles(true);
    chart.model.hideBelowResolution = LoadBelowResolutionHidden();
    builder.ComputeSummary();
    builder.RefreshFootnote(false);
    chart.figures = builder.Figures();
    return chart;
}

std::optional<WellSummary> SummariseWell(const QString& path, const SummaryPeriod& period,
                                         bool rose) {
    WellSummary summary;
    DocumentScan scan;
    bool first = true;
    // Each call to rows reads the file again. After the first pass only, the header is copied from
    // scan, which ChartedRowsOf is given alongside the path.
    const SummaryStream::Rows rows =
        [&, charted = ChartedRowsOf(path, scan)](
            const std::function<void(const SummaryStream::Row&)>& take) {
            const bool read = charted(take);
            if (first)
                summary.header = scan.header;
            first = false;
            return read;
        };
    const ResultWith<SummaryFigures> figures = SummaryStream::Compute(rows, period);
    // The scan is checked before the figures, so a read failure is reported in the file's own
    // terms rather than as a summary error.
    if (!ScanUsable(scan, path))
        return std::nullopt;
    if (!figures.result.ok) {
        CliErr(QStringLiteral("ostrane-cli summary: %1: %2").arg(path, figures.result.message));
        return std::nullopt;
    }
    summary.figures = figures.value;
    if (rose) {
        Rose::Picture& picture = summary.rose;
        picture.rose = Rose::Empty(15, false);
        std::uint64_t counted = 0;
        PeriodFilter filter(period);
        // This extra pass applies the same period filter as the figures. If the pass fails, or
        // counts a different number of points than the summary did, the file is taken to have
        // changed between passes, unless the scan itself reports a failure, whose message is shown
        // instead.
        if (!rows([&](const SummaryStream::Row& r) {
                if (!filter.Take(period.IsSet() ? std::optional<int>(ChartRows::SecondOfDay(r.time))
                                                : std::nullopt))
                    return;
                ++counted;
                Rose::Add(picture.rose, r.direction, r.velocity);
            }) ||
            counted != std::uint64_t(figures.value.pointCount)) {
            CliErr(scan.result.ok ? QStringLiteral("ostrane-cli summary: %1: the file changed "
                                                   "while it was read")
                                        .arg(path)
                                  : scan.result.message);
            return std::nullopt;
        }
        picture.notes.vectorAzimuth = figures.value.vectorAzimuth;
        // A period with no points has no direction worth trusting, so its rose is marked
        // unreliable as well.
        picture.notes.unreliable = figures.value.unreliable || figures.value.pointCount == 0;
        picture.notes.declination = summary.header.declination;
        picture.notes.title = summary.header.wellName;
    }
    return summary;
}
