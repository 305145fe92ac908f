#pragma once

#include "document/DataLog.h"
#include "document/DataPoint.h"
#include "document/VnlFormat.h"
#include "framework/Document.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LogWriter;
class IAzimuthSource;
struct CommandState;

// The graph's data table, from which a document of the older layout is rebuilt. Columns:
// 1 direction, 2 velocity, 3 marker, 4 particle count (absent with three columns).
struct GraphTable {
    struct Row {
        QString label; // the time of day, "%H:%M:%S"
        double direction = 0.0;
        double velocity = 0.0;
        double marker = 0.0;
        double particleCount = 0.0;
    };
    int columnCount = 4;
    std::vector<Row> rows;
};

// The measurement document: one well and its data log in one .vnl file. The file is the log:
// logged points are appended to it by an ordered writer, and readers read them back.
class CVarnelDoc : public Document {
    Q_OBJECT
public:
    CVarnelDoc();
    ~CVarnelDoc() override;

    // Framework operations.
    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    // Saving to the document's own path rewrites the header; to another path (Save As) it
    // copies the whole file with the header rewritten, and the document moves there.
    bool OnSaveDocument(const QString& path) override;
    void OnCloseDocument() override;
    void SetPathName(const QString& path, bool addToRecentFiles = true) override;
    // Besides the usual question, warns about points that could not be written yet.
    bool SaveModified() override;

    // The well.
    const WellHeader& Well() const { return m_well; }
    double GetDeclination() const { return m_well.declination; }
    // Replaces the well description and writes the header (the well configuration's OK).
    bool ChangeWell(const WellHeader& well);

    // The compass reading corrected by the declination, or a negative value without one.
    double GetTrueAzimuth();
    double CorrectedAzimuth() const { return m_trueAzimuth; }
    QString TrueAzimuthText() const { return m_trueAzimuthText; }
    QString AzimuthStatusText() const;
    // The source is not owned; nullptr means no compass (no reading).
    void SetAzimuthSource(IAzimuthSource* source) { m_azimuth = source; }
    IAzimuthSource* AzimuthSource() const { return m_azimuth; }
    // True when a measurement needs a compass reading to be logged (automatic compass mode).
    bool AzimuthNeedsReading() const;
    // The measuring run tells, for each measurement in that mode, whether it had a reading.
    // One without is not logged but counted: the read-out, the diagnostic log and the
    // command line's summary show the count (NotLoggedText).
    void NoteCompassReading(bool present);
    std::int64_t NotLoggedWithoutReading() const { return m_notLogged; }
    static QString NotLoggedText(std::int64_t count);

    // Logging.
    int AppendMeasurement(const MeasurementResult& result);
    void SetLogInterval(std::uint32_t seconds) { m_logInterval = seconds; }
    void SetLogFilter(std::uint32_t minCount, std::uint32_t maxVelocity);
    // Ctrl+Shift+D: up to 60 invented points of 126 um/s at the present time. Outside a
    // document that allows them (the demo's well) the user is asked first, with what would be
    // written.
    void OnSyntheticPoints();
    void LogSyntheticPoints();
    // How many synthetic points the filter and the interval would let in now.
    int SyntheticPointsDue() const;
    void SetSyntheticPointsAllowed(bool allowed) { m_syntheticAllowed = allowed; }
    void ResetStatistics();
    void AddToStatistics(double direction, double velocity);
    // The figures of many points at once (a bulk load), with one update of the views.
    void MergeStatistics(const LogStatistics& more);
    void SetSummaryStatistics(int count, double direction, double velocity);
    const LogStatistics& Statistics() const { return m_stats; }
    std::int64_t LastLoggedTime() const { return m_lastLogged; }
    // The calendar clock used for logging (seconds since 1970); tests set their own.
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // The ordered writer of the file (null before the document has a path).
    LogWriter* Writer() const { return m_writer.get(); }
    // A logged point is shown (counted in the statistics and announced to the views, hint
    // NewDataPoint) only once its record is in the file: the writer reports the records
    // written, and the points up to there are shown, in logging order. A record that cannot
    // be written yet keeps its point, and those behind it, from being shown until it is.
    // Shows the points whose records are written by now; called on the writer's report.
    void ShowWrittenPoints();
    // Waits (blocking) until the writer has written everything queued or `timeout` has
    // passed, then shows what is written; true when every logged point is shown.
    bool WaitUntilShown(std::chrono::milliseconds timeout);
    // Logged points whose records are not in the file yet.
    int Unshown() const { return int(m_unshown.size()); }

    // Rewrites the file from the graph's table (a file of the older layout that could not be
    // re-generated). The records get the document's date and the rows' times of day.
    bool RebuildFromTable(const GraphTable& table);
    // Reads the file again as when opening; the header values are replaced by the file's.
    bool RereadFile();
    // Reads a header into the document (the graph's bulk load reads it this way).
    void TakeHeader(const WellHeader& well);

    // State for the views.
    bool IsOlderFormat() const { return m_olderFormat; }
    // The records found when the file was last read (0 for a new well).
    std::int64_t RecordsRead() const { return m_recordsRead; }
    bool IsNew() const { return m_isNew; }
    bool IsGraphEnabled() const { return m_graphEnabled; }
    // The application's graph option, copied into the graph-enabled flag when a file is
    // created or opened.
    void SetGraphOption(bool on) { m_graphOption = on; }
    void SetGraphEnabled(bool on) { m_graphEnabled = on; }
    // Set by the document's measuring run while it tracks or previews: the graph editing
    // commands wait, and another document may not take the card away.
    bool IsMeasuring() const { return m_measuring; }
    void SetMeasuring(bool on) { m_measuring = on; }
    // Set when a file has been created or opened with the graph enabled: the graph pane should
    // load its chart model, then clears it. Independent of the modified flag.
    bool ChartModelDue() const { return m_chartModelDue; }
    void SetChartModelDue(bool due) { m_chartModelDue = due; }
    std::uint32_t AlphaColor() const { return m_alphaColor; }
    std::uint32_t BetaColor() const { return m_betaColor; }
    void SetParticleColors(std::uint32_t alpha, std::uint32_t beta) {
        m_alphaColor = alpha;
        m_betaColor = beta;
    }

    // How often a write that failed is tried again (tests shorten it).
    void SetWriteRetryInterval(int milliseconds);

signals:
    // The Close command: close this document without asking to save (connect queued).
    void closeRequested();

private:
    void RegisterCommands();
    void Relay(int id, Hint hint, std::function<bool()> enabled = {});
    bool GraphOn() const { return m_graphEnabled; }
    bool GraphIdle() const { return m_graphEnabled && !m_measuring; }

    bool Passes(std::int32_t matchCount, double velocity) const;
    bool Due(std::int64_t now) const;
    bool LogPoint(CDataPoint& point, std::int64_t now);
    void EnsureWriter();
    void OnWriteFailed(const QString& message);
    // False when the user keeps the document open because points are still unwritten.
    bool MayLoseUnwritten();
    bool ReadFile(const QString& path);
    void ApplyGraphOption();
    QString ProposedFileName() const;

    void OnWellConfig();
    void OnExport();
    void OnExportCsv();
    void OnImport();
    void OnEditData();
    void OnSave();
    void OnSaveAs();
    // Asks for a new name when the well's file is gone; true when the well was saved.
    bool OfferSaveAsForGoneFile(const QString& path);
    void OnClose();

    WellHeader m_well;
    // Logging state.
    std::int64_t m_logInterval = 0;
    std::int64_t m_lastLogged = 0;
    std::uint32_t m_minCount = 0;
    std::uint32_t m_maxVelocity = 0;
    LogStatistics m_stats;
    std::function<std::int64_t()> m_clock;
    std::unique_ptr<LogWriter> m_writer;
    // Logged points waiting for their records to be written, with the writer's sequence
    // number of each record (LogWriter::Appended after queueing it).
    struct UnshownPoint {
        CDataPoint point;
        std::uint64_t sequence = 0;
    };
    std::deque<UnshownPoint> m_unshown;
    int m_retryMs = 2000;

    bool m_olderFormat = false;
    std::int64_t m_recordsRead = 0;
    bool m_nameChosen = false; // the path being saved to was just chosen in Save As
    bool m_isNew = false;
    bool m_graphOption = true;
    bool m_graphEnabled = true;
    bool m_syntheticAllowed = false;
    static constexpr int kSyntheticAttempts = 60;
    bool m_measuring = false;
    bool m_chartModelDue = false;
    std::uint32_t m_alphaColor = 0;
    std::uint32_t m_betaColor = 0;

    IAzimuthSource* m_azimuth = nullptr;
    std::int64_t m_notLogged = 0;
    bool m_readingMissing = false;
    double m_trueAzimuth = -1.0;
    QString m_trueAzimuthText;
};
