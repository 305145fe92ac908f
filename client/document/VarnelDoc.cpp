#include "document/VarnelDoc.h"

#include "document/AzimuthSource.h"
#include "document/CsvLog.h"
#include "document/DataLoader.h"
#include "document/DocumentUi.h"
#include "document/LogText.h"
#include "document/LogWriter.h"
#include "document/VnlFile.h"
#include "framework/CommandIds.h"
#include "framework/DocHints.h"
#include "framework/Logger.h"
#include "framework/OutputGuard.h"
#include "framework/Prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>
#include <new>

namespace {
const QString kDocumentFilter = QStringLiteral("Varnel Files (*.vnl)");
// The video source and video format dialogs of the capture window, relayed to the views.
constexpr int kVideoSourceCmd = 32779;
constexpr int kVideoFormatCmd = 32780;
const QString kMemoryMessage = QStringLiteral("Memory Allocation Error - LogDataDef !");

// The integer part of a table value; values without one (NaN, out of range) give 0.
std::int64_t IntegerPart(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18)
        return 0;
    return static_cast<std::int64_t>(v);
}

// Keeps the writer between two writes for the life of a rewrite of the file.
using WriterPause = LogWriter::Pause;
} // namespace

CVarnelDoc::CVarnelDoc() {
    m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    RegisterCommands();
}

CVarnelDoc::~CVarnelDoc() = default;

// ---- commands ---------------------------------------------------------------------------

void CVarnelDoc::Relay(int id, Hint hint, std::function<bool()> enabled) {
    UpdateHandler update;
    if (enabled)
        update = [enabled](CommandState& ui) { ui.Enable(enabled()); };
    OnCommand(
        id, [this, hint] { UpdateAllViews(nullptr, hint); }, update);
}

void CVarnelDoc::RegisterCommands() {
    const auto graphOn = [this] { return GraphOn(); };
    const auto graphIdle = [this] { return GraphIdle(); };
    for (int id : {kVideoSourceCmd, kVideoFormatCmd, Cmd::TrackingConfig, Cmd::ToggleTracking,
                   Cmd::TogglePreview, Cmd::VideoDriver, Cmd::CopySummary})
        Relay(id, Hint::Command(id));
    for (int id : {Cmd::GraphColors, Cmd::ResetChart})
        Relay(id, Hint::Command(id), graphOn);
    for (int id : {Cmd::GraphDesigner, Cmd::GraphWizard})
        Relay(id, Hint::Command(id), graphIdle);
    Relay(Cmd::ReloadLogData, Hint::Command(Cmd::ReloadLogData),
          [this] { return GraphOn() && !m_olderFormat; });
    Relay(Cmd::CopyGraph, DocHint::CopyGraph, graphOn);
    Relay(Cmd::SummaryPeriod, Hint::Command(Cmd::SummaryPeriod), graphOn);
    Relay(Cmd::DirectionRose, Hint::Command(Cmd::DirectionRose), graphOn);
    Relay(Cmd::CopyGraphToFile, DocHint::CopyGraphToFile, graphOn);

    // The graph sets the check marks of these two on the state object it is handed.
    const std::pair<int, DocHint> checkedByGraph[] = {
        {Cmd::ScaleToWindow, DocHint::ScaleToWindowState}, {Cmd::Graphing, DocHint::GraphingState}};
    for (const auto& [id, stateHint] : checkedByGraph) {
        OnCommand(
            id, [this, id = id] { UpdateAllViews(nullptr, Hint::Command(id)); },
            [this, stateHint = stateHint](CommandState& ui) {
                ui.Enable(GraphOn());
                if (GraphOn())
                    UpdateAllViews(nullptr, stateHint, &ui);
            });
    }

    OnCommand(Cmd::WellConfig, [this] { OnWellConfig(); });
    OnCommand(
        Cmd::ExportLog, [this] { OnExport(); },
        [this](CommandState& ui) { ui.Enable(!m_olderFormat); });
    OnCommand(
        Cmd::ExportCsv, [this] { OnExportCsv(); },
        [this](CommandState& ui) { ui.Enable(!m_olderFormat); });
    OnCommand(Cmd::ImportLog, [this] { OnImport(); });
    OnCommand(
        Cmd::EditChartData, [this] { OnEditData(); },
        [graphIdle](CommandState& ui) { ui.Enable(graphIdle()); });
    OnCommand(Cmd::SyntheticPoint, [this] { OnSyntheticPoints(); });
    OnCommand(Cmd::FileClose, [this] { OnClose(); });
    OnCommand(Cmd::FileSave, [this] { OnSave(); });
    OnCommand(Cmd::FileSaveAs, [this] { OnSaveAs(); });
}

// ---- logging -----------------------------------------------------------------------------

void CVarnelDoc::SetLogFilter(std::uint32_t minCount, std::uint32_t maxVelocity) {
    m_minCount = minCount;
    m_maxVelocity = maxVelocity;
}

bool CVarnelDoc::Passes(std::int32_t matchCount, double velocity) const {
    // A measurement without a real velocity or direction is never plausible.
    if (!std::isfinite(velocity))
        return false;
    if (static_cast<std::uint32_t>(matchCount) < m_minCount)
        return false;
    return !(velocity > double(m_maxVelocity));
}

bool CVarnelDoc::Due(std::int64_t now) const {
    return !(now < m_lastLogged + m_logInterval);
}

bool CVarnelDoc::LogPoint(CDataPoint& point, std::int64_t now) {
    point.time = now;
    EnsureWriter();
    if (!m_writer) {
        // Nowhere to write it, so it is not logged and not shown.
        LogReport("CVarnelDoc", CLogger::Error, QStringLiteral("Data point without a file"));
        return false;
    }
    try {
        m_writer->Append(point);
        // Only this thread queues records, so the count right after is this record's number.
        m_unshown.push_back({point, m_writer->Appended()});
    } catch (const std::bad_alloc&) {
        ShowMessage(kMemoryMessage);
        return false;
    }
    m_lastLogged = now;
    return true;
}

void CVarnelDoc::ShowWrittenPoints() {
    if (!m_writer)
        return;
    const std::uint64_t written = m_writer->Written();
    while (!m_unshown.empty() && m_unshown.front().sequence <= written) {
        // Taken off the queue first: a view may run an event loop inside the notification.
        const CDataPoint point = m_unshown.front().point;
        m_unshown.pop_front();
        m_stats.Add(point.direction, point.velocity);
        // The point lives only during the notification; views that keep it copy it.
        UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&point));
    }
}

bool CVarnelDoc::WaitUntilShown(std::chrono::milliseconds timeout) {
    if (m_writer)
        m_writer->WaitUntilWritten(timeout);
    ShowWrittenPoints();
    return m_unshown.empty();
}

int CVarnelDoc::AppendMeasurement(const MeasurementResult& result) {
    if (!std::isfinite(result.direction) || !Passes(result.matchCount, result.velocity))
        return 0;
    const std::int64_t now = m_clock();
    if (!Due(now))
        return 0;
    CDataPoint point;
    point.velocity = result.velocity;
    point.direction = result.direction;
    point.alphaCount = result.alphaCount;
    point.betaCount = result.betaCount;
    point.particleCount = result.matchCount;
    point.auxCount = result.auxCount;
    point.marker = result.marker;
    point.belowResolution = result.belowResolution;
    point.otherTone = result.otherTone;
    return LogPoint(point, now) ? 1 : 0;
}

int CVarnelDoc::SyntheticPointsDue() const {
    if (m_minCount > 12 || m_maxVelocity < 126)
        return 0;
    // The clock is read once per point, so with an interval only the first is due unless
    // the clock moves on meanwhile.
    if (!Due(m_clock()))
        return 0;
    return m_logInterval == 0 ? kSyntheticAttempts : 1;
}

void CVarnelDoc::OnSyntheticPoints() {
    // Invented points cannot be told from measured ones in the file: outside the demo they
    // are written only when the user has said yes to exactly that.
    if (!m_syntheticAllowed) {
        const int due = SyntheticPointsDue();
        if (due == 0)
            return;
        const QString text =
            QStringLiteral(
                "Write %1 synthetic data point%2 into the well \"%3\"?\n\n"
                "They are invented, not measured: velocity 126.00 um/s, direction 246.60, "
                "12 matches, all with the present time. They are appended to %4 and cannot be "
                "told apart from measured points afterwards.")
                .arg(due)
                .arg(due == 1 ? QString() : QStringLiteral("s"))
                .arg(m_well.wellName, GetPathName());
        if (!AskYesNo(text, PromptIcon::Warning))
            return;
    }
    LogSyntheticPoints();
}

void CVarnelDoc::LogSyntheticPoints() {
    for (int attempt = 0; attempt < kSyntheticAttempts; ++attempt) {
        if (m_minCount > 12 || m_maxVelocity < 126)
            continue;
        const std::int64_t now = m_clock();
        if (!Due(now))
            continue;
        CDataPoint point;
        point.velocity = 126.0;
        point.direction = 246.6;
        point.alphaCount = 40;
        point.betaCount = 42;
        point.particleCount = 12;
        point.auxCount = 1000;
        point.marker = 0;
        LogPoint(point, now);
    }
}

void CVarnelDoc::ResetStatistics() {
    m_stats = LogStatistics();
}

void CVarnelDoc::AddToStatistics(double direction, double velocity) {
    m_stats.Add(direction, velocity);
    UpdateAllViews(nullptr, DocHint::NewDataPoint);
}

void CVarnelDoc::MergeStatistics(const LogStatistics& more) {
    m_stats.Merge(more);
    UpdateAllViews(nullptr, DocHint::NewDataPoint);
}

void CVarnelDoc::SetSummaryStatistics(int count, double direction, double velocity) {
    m_stats.pointCount = count;
    m_stats.summaryAt = m_stats.added;
    m_stats.summaryDirection = direction;
    m_stats.summaryVelocity = velocity;
    UpdateAllViews(nullptr, DocHint::NewDataPoint);
}

void CVarnelDoc::EnsureWriter() {
    if (m_writer || GetPathName().isEmpty())
        return;
    m_writer = std::make_unique<LogWriter>(GetPathName());
    m_writer->SetRetryInterval(std::chrono::milliseconds(m_retryMs));
    connect(m_writer.get(), &LogWriter::writeFailed, this, &CVarnelDoc::OnWriteFailed,
            Qt::QueuedConnection);
    connect(m_writer.get(), &LogWriter::recordsWritten, this, &CVarnelDoc::ShowWrittenPoints,
            Qt::QueuedConnection);
}

void CVarnelDoc::SetWriteRetryInterval(int milliseconds) {
    m_retryMs = milliseconds;
    if (m_writer)
        m_writer->SetRetryInterval(std::chrono::milliseconds(milliseconds));
}

void CVarnelDoc::OnWriteFailed(const QString& message) {
    LogReport("CVarnelDoc", CLogger::Error, message);
    ShowError(message + QStringLiteral("\nThe data points are kept and will be written as soon "
                                       "as the file can be written again."));
}

bool CVarnelDoc::MayLoseUnwritten() {
    if (!m_writer || m_writer->WaitUntilWritten(std::chrono::milliseconds(2000)))
        return true;
    return AskYesNo(QStringLiteral("%1 data points could not be written to %2 yet.\n"
                                   "Close the document anyway and lose them?")
                        .arg(m_writer->Pending())
                        .arg(GetPathName()),
                    PromptIcon::Warning);
}

bool CVarnelDoc::SaveModified() {
    return MayLoseUnwritten() && Document::SaveModified();
}

// ---- the corrected azimuth --------------------------------------------------------------

double CVarnelDoc::GetTrueAzimuth() {
    double a = m_azimuth ? m_azimuth->GetAzimuth() : -1.0;
    m_trueAzimuth = a;
    if (a < 0.0)
        return a;
    // The declination is east positive (west negative): a magnetic bearing plus the
    // declination is the true bearing.
    a += m_well.declination;
    if (a > 360.0)
        a -= 360.0;
    else if (a < 0.0)
        a += 360.0;
    m_trueAzimuth = a;
    m_trueAzimuthText = QString::asprintf("%3.0f  (Mag.Dec.:%+3.2f)", a, m_well.declination);
    return a;
}

bool CVarnelDoc::AzimuthNeedsReading() const {
    return m_azimuth && m_azimuth->NeedsReading();
}

QString CVarnelDoc::NotLoggedText(std::int64_t count) {
    return QStringLiteral("%1 points not logged: no compass reading").arg(count);
}

// The diagnostic log hears when readings stop and, with the count so far, when they return,
// rather than once per measurement of a compass that stays silent for hours.
void CVarnelDoc::NoteCompassReading(bool present) {
    if (present) {
        if (m_readingMissing)
            LogReport("CVarnelDoc", CLogger::Warn,
                      NotLoggedText(m_notLogged) + QStringLiteral(" (the compass reads again)"));
        m_readingMissing = false;
        return;
    }
    ++m_notLogged;
    if (!m_readingMissing)
        LogReport(
            "CVarnelDoc", CLogger::Warn,
            QStringLiteral("Point not logged: no compass reading (%1)").arg(AzimuthStatusText()));
    m_readingMissing = true;
    UpdateAllViews(nullptr, DocHint::NewDataPoint);
}

QString CVarnelDoc::AzimuthStatusText() const {
    return m_azimuth ? m_azimuth->StatusText() : QStringLiteral("No Compass");
}

// ---- the file ---------------------------------------------------------------------------

void CVarnelDoc::SetPathName(const QString& path, bool addToRecentFiles) {
    const QString before = GetPathName();
    Document::SetPathName(path, addToRecentFiles);
    SetTitle(m_well.wellName);
    if (m_writer)
        m_writer->SetPath(path);
    // Saved under another name: what names the file (the graph's footnote) follows at once,
    // not with the next point.
    if (!before.isEmpty() && before != path)
        UpdateAllViews(nullptr, DocHint::WellChanged);
}

void CVarnelDoc::TakeHeader(const WellHeader& well) {
    m_well = well;
    SetTitle(m_well.wellName);
}

void CVarnelDoc::ApplyGraphOption() {
    m_graphEnabled = m_graphOption;
    // The graph pane reads its chart model once the document is ready. That is a flag of its
    // own: the modified flag means a change, and an unchanged well must close without asking.
    m_chartModelDue = m_graphEnabled;
}

QString CVarnelDoc::ProposedFileName() const {
    QString name = m_well.wellName;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name + QStringLiteral(".vnl");
}

bool CVarnelDoc::ReadFile(const QString& path) {
    DocumentScan scan;
    {
        // No append may be under way while the end of the file is judged.
        WriterPause pause(m_writer.get());
        scan = VnlFile::Scan(path, !m_isNew);
        // A record cut short ends the file (an interrupted write of another program): records
        // logged after it would be misread, so the unreadable part goes.
        if (scan.result.ok && !m_isNew && !scan.olderFormat && scan.trailingBytes > 0) {
            const Result dropped = VnlFile::DropCutShortRecord(path, scan);
            LogReport("CVarnelDoc", CLogger::Warn,
                      dropped.ok ? VnlFile::CutShortMessage(path, scan.trailingBytes)
                                 : dropped.message);
        }
    }
    if (!scan.result.ok) {
        ShowError(scan.result.message);
        return false;
    }
    m_well = scan.header;
    m_recordsRead = scan.records;
    if (!m_isNew)
        m_olderFormat = scan.olderFormat;
    return true;
}

bool CVarnelDoc::OnNewDocument() {
    m_isNew = true;
    WellHeader initial;
    initial.date = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(m_clock()).date(),
                                         QStringLiteral("MMM dd, yyyy"));
    const std::optional<WellHeader> well = DocumentUi().EditWell(initial);
    if (!well)
        return false;
    Document::OnNewDocument();
    m_well = *well;
    SetTitle(m_well.wellName);
    FileDialogRequest request;
    request.filter = kDocumentFilter;
    request.defaultSuffix = QStringLiteral("vnl");
    request.proposedName = ProposedFileName();
    const std::optional<QString> path = Prompts().SaveFileName(request);
    if (!path)
        return false;
    // A new, empty well never takes the place of a well or a recording.
    if (const QString why = OutputGuard::Refusal(*path); !why.isEmpty()) {
        ShowError(VnlFile::CannotWrite(*path, why));
        return false;
    }
    const Result r = VnlFile::Create(*path, m_well, true);
    if (!r.ok) {
        ShowError(r.message);
        return false;
    }
    SetPathName(*path);
    ApplyGraphOption();
    return true;
}

bool CVarnelDoc::OnOpenDocument(const QString& path) {
    Document::OnOpenDocument(path);
    if (!ReadFile(path))
        return false;
    if (m_olderFormat) {
        const VnlFile::Regeneration regen = VnlFile::Regenerate(path);
        m_olderFormat = !regen.result.ok;
        LogReport("CVarnelDoc", regen.result.ok ? CLogger::Info : CLogger::Warn,
                  regen.result.ok ? QStringLiteral("%1 %2").arg(path, regen.Summary())
                                  : regen.result.message);
        // Values of the user's log were changed: say so, once, when it happens.
        if (regen.result.ok && regen.mended && regen.droppedBytes > 0)
            ShowMessage(QStringLiteral("%1 was damaged: %2 bytes were no record.\nThe records "
                                       "around them were recovered; the file was %3.")
                            .arg(path)
                            .arg(regen.droppedBytes)
                            .arg(regen.Summary()),
                        PromptIcon::Warning);
        else if (regen.result.ok && regen.mended && regen.wrapped + regen.dropped > 0)
            ShowMessage(QStringLiteral("Some records of %1 held a direction outside 0 to 360 "
                                       "or a number that is not finite.\nThe file was %2.")
                            .arg(path, regen.Summary()),
                        PromptIcon::Warning);
    }
    SetPathName(path);
    ApplyGraphOption();
    return true;
}

bool CVarnelDoc::OnSaveDocument(const QString& path) {
    const QString current = GetPathName();
    const bool sameFile =
        current.isEmpty() || path == current || OutputGuard::SameFile(path, current);
    // The well's file was moved or deleted while it was open: writing the description at the
    // old path would make an empty well there, as if it were this one.
    const bool gone = !current.isEmpty() && !QFileInfo::exists(current);
    if (sameFile && gone && !m_nameChosen)
        return OfferSaveAsForGoneFile(current);
    // Save As copies this well over no other well and no recording.
    if (const QString why = sameFile ? QString() : OutputGuard::Refusal(path); !why.isEmpty()) {
        ShowError(VnlFile::CannotWrite(path, why));
        return false;
    }
    Result r;
    {
        // Records waiting in the writer go to whichever file is the document afterwards.
        WriterPause pause(m_writer.get());
        if (gone)
            r = VnlFile::Create(path, m_well, true); // its records went with the old file
        else if (sameFile)
            r = VnlFile::SaveHeader(path, m_well);
        else
            r = VnlFile::CopyWithHeader(current, path, m_well);
        if (r.ok && !sameFile)
            SetPathName(path);
    }
    if (!r.ok) {
        ShowError(r.message);
        return false;
    }
    SetModifiedFlag(false);
    SetTitle(m_well.wellName);
    return true;
}

bool CVarnelDoc::OfferSaveAsForGoneFile(const QString& path) {
    SetModifiedFlag(true);
    if (Prompts().Message(QStringLiteral("The file %1 is gone: it was moved or deleted while the "
                                         "well was open, and its records went with it.\nSave "
                                         "the well under a new name (Save As)?")
                              .arg(QDir::toNativeSeparators(path)),
                          PromptButtons::YesNo, PromptIcon::Warning) != PromptAnswer::Yes)
        return false;
    OnSaveAs();
    return !IsModified();
}

void CVarnelDoc::OnCloseDocument() {
    UpdateAllViews(nullptr, DocHint::Closing);
    Document::OnCloseDocument();
}

bool CVarnelDoc::ChangeWell(const WellHeader& well) {
    m_well = well;
    const bool saved = OnSaveDocument(GetPathName());
    if (!saved)
        SetModifiedFlag(true);
    SetTitle(m_well.wellName);
    UpdateAllViews(nullptr, DocHint::WellChanged);
    return saved;
}

void CVarnelDoc::OnWellConfig() {
    if (const std::optional<WellHeader> well = DocumentUi().EditWell(m_well))
        ChangeWell(*well);
}

void CVarnelDoc::OnSave() {
    if (GetPathName().isEmpty())
        OnSaveAs();
    else
        OnSaveDocument(GetPathName());
    SetTitle(m_well.wellName);
}

void CVarnelDoc::OnSaveAs() {
    FileDialogRequest request;
    request.filter = kDocumentFilter;
    request.defaultSuffix = QStringLiteral("vnl");
    request.proposedName = ProposedFileName();
    if (const std::optional<QString> path = Prompts().SaveFileName(request)) {
        // A name the user chose is written even where the well's file has gone.
        m_nameChosen = true;
        OnSaveDocument(*path);
        m_nameChosen = false;
    }
    SetTitle(m_well.wellName);
}

void CVarnelDoc::OnClose() {
    SetModifiedFlag(false);
    if (!MayLoseUnwritten())
        return;
    emit closeRequested();
}

bool CVarnelDoc::RereadFile() {
    if (!ReadFile(GetPathName()))
        return false;
    SetTitle(m_well.wellName);
    return true;
}

bool CVarnelDoc::RebuildFromTable(const GraphTable& table) {
    std::size_t i = 0;
    std::int64_t time = 0;
    VnlFile::Regeneration mended;
    mended.mended = true;
    const auto fill = [&](CDataPoint& point, const GraphTable::Row& row) {
        point = CDataPoint();
        point.alphaCount = 0;
        point.betaCount = 0;
        point.auxCount = 1;
        point.marker = static_cast<std::uint8_t>(IntegerPart(row.marker) & 0xFF);
        // A row whose time does not parse keeps the time of the row before.
        if (const auto parsed =
                LogText::ParseLocalDateTime(m_well.date + QLatin1Char(' ') + row.label)) {
            const int year = QDateTime::fromSecsSinceEpoch(*parsed).date().year();
            time = year >= 1900 ? *parsed : 0;
        }
        point.time = time;
        point.direction = row.direction;
        point.velocity = row.velocity;
        const std::int64_t count = table.columnCount >= 4 ? IntegerPart(row.particleCount) : 0;
        point.particleCount = count == 0 ? 10 : static_cast<std::int32_t>(count);
    };
    // The rebuilt file must read as the current layout: directions are wrapped into 0..360,
    // rows whose numbers are not finite are left out.
    const auto next = [&](CDataPoint& point) {
        while (i < table.rows.size()) {
            fill(point, table.rows[i++]);
            const DataRecord::Mend mend = DataRecord::MendRecord(point);
            mended.wrapped += mend == DataRecord::Mend::Wrapped ? 1 : 0;
            mended.dropped += mend == DataRecord::Mend::Dropped ? 1 : 0;
            if (mend != DataRecord::Mend::Dropped) {
                ++mended.records;
                return true;
            }
        }
        return false;
    };
    Result r;
    {
        WriterPause pause(m_writer.get());
        r = VnlFile::Rewrite(GetPathName(), m_well, next);
    }
    if (!r.ok) {
        ShowError(r.message);
        return false;
    }
    m_olderFormat = false; // the file is now in the current layout
    LogReport("CVarnelDoc", CLogger::Info,
              QStringLiteral("%1 rebuilt from the graph's table, %2")
                  .arg(GetPathName(), mended.Summary()));
    return true;
}

// ---- export, import, editing ------------------------------------------------------------

void CVarnelDoc::OnExport() {
    if (m_olderFormat)
        return;
    FileDialogRequest request;
    request.filter = QStringLiteral("Varnel Log Files (*.log)");
    request.defaultSuffix = QStringLiteral("log");
    request.proposedName = m_well.wellName;
    request.directory = QFileInfo(GetPathName()).absolutePath();
    const std::optional<QString> out = Prompts().SaveFileName(request);
    if (!out)
        return;
    const LogText::Outcome o = LogText::ExportLog(GetPathName(), *out);
    if (!o.result.ok)
        ShowError(o.result.message);
    else
        ShowMessage(LogText::ExportedMessage(o.count, *out));
}

void CVarnelDoc::OnExportCsv() {
    if (m_olderFormat)
        return;
    FileDialogRequest request;
    request.filter = QStringLiteral("CSV Files (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    request.proposedName = m_well.wellName;
    const std::optional<QString> out = Prompts().SaveFileName(request);
    if (!out)
        return;
    const LogText::Outcome o = CsvLog::ExportCsv(GetPathName(), *out);
    if (!o.result.ok)
        ShowError(o.result.message);
    else
        ShowMessage(LogText::ExportedMessage(o.count, *out));
}

void CVarnelDoc::OnImport() {
    FileDialogRequest request;
    // Text logs, and the logs that export writes.
    request.filter = QStringLiteral(
        "Log Files (*.txt *.log);;Text Files (*.txt);;Exported Logs (*.log);;All Files (*)");
    request.directory = QFileInfo(GetPathName()).absolutePath();
    const std::optional<QString> in = Prompts().OpenFileName(request);
    if (!in)
        return;
    DocumentUi().BeginWait();
    LogText::Outcome o;
    {
        WriterPause pause(m_writer.get());
        o = LogText::ImportLog(*in, GetPathName());
    }
    DocumentUi().EndWait();
    if (o.cutShortBytes > 0)
        LogReport("CVarnelDoc", CLogger::Warn,
                  VnlFile::CutShortMessage(GetPathName(), o.cutShortBytes));
    if (o.skipped.Total() > 0)
        LogReport("CVarnelDoc", CLogger::Warn,
                  QStringLiteral("Import of %1: %2").arg(*in, o.skipped.Message()));
    if (!o.result.ok)
        ShowError(o.result.message);
    if (Prompts().Message(LogText::ImportedMessage(o.count) + QStringLiteral("\nReload Graph ?"),
                          PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes)
        UpdateAllViews(nullptr, Hint::Command(Cmd::ReloadLogData));
}

void CVarnelDoc::OnEditData() {
    CDataLoader loader;
    if (!loader.Open(GetPathName())) {
        ShowError(loader.ErrorString());
        return;
    }
    if (const ResultWith<WellHeader> header = loader.GetArchive()->ReadHeader();
        !header.result.ok) {
        ShowError(VnlFile::NotADocument(GetPathName(), header.result.message));
        return;
    }
    CDataPoint point;
    for (;;) {
        const VnlReader::Status s = loader.GetArchive()->ReadRecord(point);
        if (s == VnlReader::Status::End)
            break;
        if (s == VnlReader::Status::Error || s == VnlReader::Status::Damaged) {
            ShowError(VnlFile::CannotRead(GetPathName(), loader.GetArchive()->ErrorString()));
            return;
        }
        loader.Add(point);
    }
    loader.Close();
    if (!DocumentUi().EditData(loader))
        return;
    Result r;
    {
        WriterPause pause(m_writer.get());
        r = VnlFile::Rewrite(GetPathName(), m_well, [&loader](CDataPoint& out) {
            const std::unique_ptr<CDataPoint> p = loader.RemoveHead();
            if (!p)
                return false;
            out = *p;
            return true;
        });
    }
    if (!r.ok)
        ShowError(r.message);
}
