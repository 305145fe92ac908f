#include "graph/widgets/ChartForm.h"

#include "graph/core/ChartDocument.h"
#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartRows.h"
#include "graph/core/GraphCommands.h"
#include "graph/widgets/ChartDesignerDlg.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/DataLabel.h"
#include "graph/widgets/DirectionRoseWnd.h"
#include "graph/widgets/GraphColorDlg.h"
#include "graph/widgets/GraphOutput.h"
#include "graph/widgets/SummaryPeriodDlg.h"

#include "framework/CmdTarget.h"
#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "framework/Logger.h"
#include "framework/Prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QToolTip>

namespace {

constexpr int kTimerMs = 10;
// Longest the user-interface thread spends handing the document the figures of loaded points
// per tick.

const QString kOlderFormatMessage =
    QStringLiteral("This VNL file appears to have been created with a previous version of "
                   "Ostrane.\nThe VNL file will be re-generated.");

int SeriesOfCommand(int command) {
    switch (command) {
    case Cmd::GraphDirection:
        return 0;
    case Cmd::GraphVelocity:
        return 1;
    case Cmd::GraphMarkers:
        return 2;
    case Cmd::GraphParticleCount:
        return 3;
    case Cmd::GraphBelowResolution:
        return GraphCommands::BelowResolution;
    default:
        return -1;
    }
}

// The persisted part of a series' look: what CGraphItem::Load reads.
void TakeStoredLook(CGraphItem& item, const CGraphItem& stored) {
    item.size = stored.size;
    item.style = stored.style;
    item.color = stored.color;
    item.hidden = stored.hidden;
}

} // namespace

const QString CChartForm::kReadingText =
    QStringLiteral("  Reading Chart Data From File...") + QString(40, QLatin1Char(' '));

CChartForm::CChartForm(Document* document, ChartDocument& link, IGraphSettingsStore& settings,
                       QWidget* parent)
    : QWidget(parent), m_link(link), m_settings(settings), m_items(MakeGraphItems()),
      m_builder(m_model, link, m_items), m_background(settings.Load().background),
      m_view(new ChartView(this)) {
    SetDocument(document);
    setFocusPolicy(Qt::StrongFocus);
    m_timer.setInterval(kTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CChartForm::Tick);
    connect(m_view, &ChartView::timeAxisChosen, this,
            [this](bool proportional) { m_view->SetTimeProportional(proportional, m_model); });
    connect(m_view, &ChartView::hoveredRow, this, [this](int row, const QPoint& at) {
        if (row > 0)
            QToolTip::showText(at, TooltipText(row), m_view, QRect(at, QSize(10, 10)));
    });
    // Ctrl+Alt+R: the document reads its file again.
    OnCommand(Cmd::RebuildChart, [this] { m_link.RereadFile(); });
}

CChartForm::~CChartForm() {
    m_timer.stop();
    m_load.reset(); // joins the reader thread
    SetDocument(nullptr);
}

QString CChartForm::TooltipText(int row) const {
    const ChartTable& t = m_model.table;
    QString text = QString::asprintf("Direction: %3.2f  Velocity: %3.2f  Particle Count: %3.0f",
                                     t.Data(row, 1), t.Data(row, 2), t.Data(row, 4)) +
                   QStringLiteral("  Time: ") + t.RowLabel(row);
    if (const char letter = ChartRows::MarkerLetter(t, row))
        text += QStringLiteral("  Marker: ") + QLatin1Char(letter);
    return text;
}

void CChartForm::ComputeSummary() {
    m_builder.ComputeSummary();
    m_view->ApplyLook(m_model);
    ShowPeriodBand(*this);
}

QString CChartForm::DocumentFolder() const {
    const QString path = m_link.PathName();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

ChartWell CChartForm::Well() const {
    return m_link.Well();
}

void CChartForm::OnInitialUpdate() {
    m_graphing = true;
    m_scaleToWindow = true;
    DropLoad();
    m_model.table.SetRowCount(0);
    m_records = 0;
    const GraphSettings stored = m_settings.Load();
    m_font = stored.font;
    m_background = stored.background;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        CGraphItem& item = m_items[i];
        TakeStoredLook(item, stored.items[i]);
        m_link.SetSeriesShown(item.series - 1, !item.hidden);
    }
    m_modelFile = ChartModelFile::NameFor(m_link.PathName());

    // The model file of a well just opened is read on the loader thread (a model of a million
    // rows takes a second or more); the chart is set up again when it is there.
    const bool readModel = m_link.TakeOpenedMark();
    if (readModel)
        StartModelLoad();
    else
        m_loading = false;
    SetUpChart();
    if (readModel)
        ResetChart();
    else
        CheckOlderFormat(false);
    m_timer.start();
}

void CChartForm::SetUpChart() {
    // After the model is read: the choice is the stored one, not the model's.
    m_model.hideBelowResolution = m_settings.Load().hideBelowResolution;
    m_link.SetSeriesShown(GraphCommands::BelowResolution, !m_model.hideBelowResolution);

    m_model.legendVisible = true;
    m_builder.AddParticleCountColumn();
    for (ChartSeries& s : m_model.series)
        s.hidden = false;
    m_builder.ApplyAllStyles(true);
}

void CChartForm::CheckOlderFormat(bool chartRead) {
    // A file of the older layout is rewritten from a chart read from its model. Without one
    // the table is empty (the load has only begun), and rewriting from it would throw away
    // every record: the file is then left as it is.
    if (m_link.IsOlderFormat()) {
        if (chartRead && m_model.table.RowCount() > 0) {
            ShowMessage(kOlderFormatMessage);
            m_link.RebuildFromTable(m_model.table);
        } else {
            LogReport("CChartForm", CLogger::Warn,
                      QStringLiteral("%1 has the older layout and no chart to rebuild it from")
                          .arg(m_link.PathName()));
        }
    }
    ResetChart();
}

void CChartForm::StartModelLoad() {
    ResultWith<std::unique_ptr<ChartPointReader>> times = m_link.OpenLog();
    DropLoad();
    StartLoading(std::make_unique<BulkLoad>(m_modelFile, m_link.PathName(), m_link.RecordsRead(),
                                            m_link.NewLogFigures(), PrepareDrawing(),
                                            times.result.ok ? std::move(times.value) : nullptr));
}

void CChartForm::StartBulkLoad() {
    ResultWith<std::unique_ptr<ChartPointReader>> opened = m_link.OpenLog();
    DropLoad();
    if (!opened.result.ok || !opened.value) {
        m_loading = false;
        ShowError(opened.result.message);
        return;
    }
    StartLoading(std::make_unique<BulkLoad>(std::move(opened.value), m_link.NewLogFigures(),
                                            PrepareDrawing()));
}

BulkLoad::Finish CChartForm::PrepareDrawing() {
    // The rows as the view will draw them, with the choice of the rows below resolution as it
    // is now; the view checks that it still holds when it takes them.
    m_prepared = std::make_shared<std::shared_ptr<ChartView::PreparedRows>>();
    return [slot = m_prepared, hide = m_settings.Load().hideBelowResolution](
               const ChartModel& model) { *slot = ChartView::PrepareRows(model, hide); };
}

void CChartForm::StartLoading(std::unique_ptr<BulkLoad> load) {
    m_label = new CDataLabel(kReadingText, this);
    m_label->setGeometry(10, 10, 390, 16);
    m_loading = true;
    m_load = std::move(load);
    m_view->hide();
    m_label->ShowLabel();
}

void CChartForm::DropLoad() {
    m_load.reset(); // joins the loader thread
    m_prepared.reset();
    delete m_label;
    m_label = nullptr;
}

void CChartForm::Tick() {
    if (m_load) {
        if (m_load->IsReading()) {
            ShowProgress();
            return;
        }
        LoadedChart loaded = m_load->Take();
        // A missing or unreadable model is the normal way to a rebuild: nothing is said.
        if (loaded.fromModelFile && !loaded.error.isEmpty()) {
            LogReport("CChartForm", CLogger::Info, loaded.error);
            StartBulkLoad();
            CheckOlderFormat(false);
            return;
        }
        // Every figure of the load was made on the loader thread: the document takes them in
        // one update, so a well of a million points costs the window one turn, not thousands.
        if (loaded.figures)
            m_link.TakeLogFigures(std::move(loaded.figures));
        if (loaded.fromModelFile)
            FinishModelLoad(std::move(loaded));
        else
            FinishLoad(std::move(loaded));
    }
    if (!m_live.empty()) {
        const ChartPoint p = m_live.front();
        m_live.pop_front();
        ++m_records;
        if (m_builder.AddPoint(p) && !m_loading)
            m_view->AppendLastRow(m_model);
    }
}

void CChartForm::ShowProgress() {
    // The log's points still to read, counted down while the loader thread reads them.
    const std::int64_t read = m_load->PointsRead();
    if (!m_label || m_load->IsModelFile() || read == 0)
        return;
    const std::int64_t remaining = std::max<std::int64_t>(0, m_link.RecordsRead() - read);
    m_label->setText(
        QStringLiteral("  Loading Chart Data: %1 Data Points Remaining...").arg(remaining));
}

void CChartForm::FinishLoad(LoadedChart loaded) {
    const std::shared_ptr<ChartView::PreparedRows> prepared = m_prepared ? *m_prepared : nullptr;
    DropLoad();
    m_loading = false;
    m_records = loaded.records;
    m_builder.TakeLoadedRows(std::move(loaded.model.table), loaded.sums, loaded.firstTime,
                             loaded.lastTime);
    m_builder.ApplyAllStyles(true);
    m_builder.ComputeSummary();
    m_builder.RefreshFootnote(false);
    m_builder.SetTimeTitle(false);
    // The rows the loader thread prepared for drawing, unless the rows below resolution were
    // shown or hidden meanwhile: then the view takes them from the table.
    if (!m_view->TakePreparedRows(prepared, m_model))
        m_view->TakeNewRows(m_model);
    m_view->ApplyLookInParts(m_model);
    m_view->show();
    ShowPeriodBand(*this);
    // The points read before the failure stay charted.
    if (!loaded.error.isEmpty())
        ShowError(loaded.error);
    emit loadFinished();
}

void CChartForm::FinishModelLoad(LoadedChart loaded) {
    const std::shared_ptr<ChartView::PreparedRows> prepared = m_prepared ? *m_prepared : nullptr;
    DropLoad();
    m_loading = false;
    m_model = std::move(loaded.model);
    m_records = m_model.well.records;
    m_model.hideBelowResolution = m_settings.Load().hideBelowResolution;
    m_builder.TakeSums(loaded.sums);
    m_builder.ComputeSummary();
    ShowPeriodBand(*this);
    m_view->TakePreparedRows(prepared, m_model);
    m_view->show();
    // The look as for any chart opened; the view takes the rows it has not taken yet.
    SetUpChart();
    CheckOlderFormat(true);
    emit loadFinished();
}

void CChartForm::Reload() {
    DropLoad();
    m_builder.Clear();
    m_link.ResetStatistics();
    m_view->Show(m_model);
    StartBulkLoad();
}

void CChartForm::ResetChart() {
    m_font = m_settings.Load().font;
    m_builder.ResetChart(m_font.Spec(), m_background);
    for (CGraphItem& item : m_items)
        m_model.series[std::size_t(item.series - 1)].hidden = item.hidden;
    RedrawAll();
}

void CChartForm::RedrawAll() {
    if (m_loading)
        return;
    // Rows are only ever appended (a reload starts the view afresh), so the view's copy of
    // the ones it has is still good.
    m_view->TakeNewRows(m_model);
    m_view->ApplyLookInParts(m_model);
}

void CChartForm::SetSeriesHidden(int series, bool hidden) {
    if (series == GraphCommands::BelowResolution) {
        m_settings.StoreBelowResolutionHidden(hidden);
        m_model.hideBelowResolution = hidden;
        // The view holds only the rows it shows: it takes them all again.
        if (!m_loading)
            m_view->Show(m_model);
        return;
    }
    if (series < 0 || series >= ChartModel::kSeriesCount)
        return;
    m_items[std::size_t(series)].hidden = hidden;
    m_settings.StoreSeries(m_items[std::size_t(series)]);
    m_model.series[std::size_t(series)].hidden = hidden;
    m_font = m_settings.Load().font;
    m_model.font = m_font.Spec();
    m_view->ApplyLook(m_model);
}

void CChartForm::WriteModelFile() {
    // While a load runs the table holds none or only some of the rows: the model on disk (if
    // any) stays, and the next opening reads or rebuilds the whole chart.
    if (m_loading)
        return;
    // The model goes beside the document where it is now: after Save As that is the new
    // name, and the old well keeps its own model.
    m_modelFile = ChartModelFile::NameFor(m_link.PathName());
    if (m_modelFile.isEmpty() || m_modelFile == m_link.PathName())
        return;
    // Stamped with the well as it is now: a model whose well changes later (an import, an
    // edit, a copy over it, a point still on its way to the chart) is not taken again.
    m_model.well = ChartModelFile::StampOf(m_link.PathName(), m_records);
    const Result r = ChartModelFile::Write(m_modelFile, m_model);
    // The chart can always be rebuilt from the document, so closing goes on.
    if (!r.ok)
        LogReport("CChartForm", CLogger::Warn, r.message);
}

void CChartForm::ColorsAndStyle(bool showDialog) {
    CGraphColorDlg dialog(m_items, m_model.backdrop, this);
    if (showDialog && dialog.exec() != QDialog::Accepted)
        return;
    m_builder.ApplyAllStyles(true);
    m_background = dialog.Background();
    m_model.backdrop = m_background;
    m_font = dialog.Font();
    m_model.font = m_font.Spec();
    m_view->ApplyLook(m_model);
}

void CChartForm::OnDesigner() {
    ChartDesignerDlg dialog(m_model, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_model = dialog.Result();
        RedrawAll();
    }
}

void CChartForm::OnWizard() {
    ChartWizardDlg dialog(m_model, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_model = dialog.Result();
        RedrawAll();
    }
}

void CChartForm::OnUpdate(View*, Hint hint, const HintObject& object) {
    if (const int command = hint.CommandId()) {
        OnRelayedCommand(command, object);
        return;
    }
    switch (hint.Own()) {
    case DocHint::NewDataPoint:
        if (m_graphing)
            if (const std::optional<ChartPoint> p = m_link.PointOf(object))
                m_live.push_back(*p);
        break;
    case DocHint::TrackingOff: // a run has ended: the summary of what it logged
        ComputeSummary();
        break;
    case DocHint::WellChanged: // the well's details, or its file (Save As)
        m_builder.SetTitle();
        m_builder.RefreshFootnote(false); // a generated footnote names the file
        m_view->ApplyLook(m_model);
        break;
    case DocHint::Closing:
        WriteModelFile();
        break;
    case DocHint::CopyGraph:
        QApplication::clipboard()->setImage(m_view->Picture(m_view->size()));
        break;
    case DocHint::CopyGraphToFile:
        GraphOutput::CopyGraphToFile(*this);
        break;
    case DocHint::ScaleToWindowState:
        if (CommandState* state = HintValue<CommandState*>(object))
            state->SetCheck(m_scaleToWindow);
        break;
    case DocHint::GraphingState:
        if (CommandState* state = HintValue<CommandState*>(object))
            state->SetCheck(m_graphing);
        break;
    default:
        break;
    }
}

void CChartForm::OnRelayedCommand(int command, const HintObject& object) {
    if (const int series = SeriesOfCommand(command); series >= 0) {
        SetSeriesHidden(series, HintValue<int>(object, 1) == 0);
        return;
    }
    switch (command) {
    case Cmd::SummaryPeriod:
        EditSummaryPeriod(*this, window());
        break;
    case Cmd::DirectionRose:
        ShowDirectionRose(*this);
        break;
    case Cmd::CopySummary: // the preview's image buttons copy the page
        GraphOutput::OpenPrintPreview(*this, PrintChoice::Summary, window());
        break;
    case Cmd::Print:
    case Cmd::PrintPreview: {
        // The graph's commands relay the choice they keep.
        const PrintChoice choice = PrintPlan::FromValue(HintValue<int>(object, 0));
        if (command == Cmd::Print)
            GraphOutput::Print(*this, choice, window());
        else
            GraphOutput::OpenPrintPreview(*this, choice, window());
        break;
    }
    case Cmd::ScaleToWindow:
        m_scaleToWindow = !m_scaleToWindow;
        break;
    case Cmd::GraphColors:
        ColorsAndStyle(true);
        break;
    case Cmd::Graphing:
        m_graphing = !m_graphing;
        break;
    case Cmd::GraphDesigner:
        OnDesigner();
        break;
    case Cmd::GraphWizard:
        OnWizard();
        break;
    case Cmd::ResetChart:
        ResetChart();
        break;
    case Cmd::ReloadLogData:
        Reload();
        break;
    default:
        break;
    }
}

void CChartForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_scaleToWindow)
        m_view->setGeometry(0, 0, width(), height());
    if (m_label && m_label->IsRecordedShown())
        m_label->show();
}

void CChartForm::SendLetter(QChar letter) {
    if (Document* doc = GetDocument())
        doc->UpdateAllViews(this, DocHint::Marker, letter);
}

void CChartForm::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text().toUpper();
    if (text.size() == 1 && text[0] >= QLatin1Char('A') && text[0] <= QLatin1Char('Z') &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        SendLetter(text[0]);
        return;
    }
    if (m_view->HandleKey(event)) // zoom and pan of the time axis
        return;
    QWidget::keyPressEvent(event);
}
