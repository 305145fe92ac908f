#pragma once

#include "graph/core/BulkLoad.h"
#include "graph/core/ChartBuilder.h"
#include "graph/core/ChartDocument.h"
#include "graph/core/ChartModel.h"
#include "graph/core/ChartStyle.h"
#include "graph/core/GraphItem.h"
#include "graph/core/GraphSettings.h"
#include "graph/widgets/ChartPane.h"
#include "graph/widgets/ChartView.h"

#include "framework/View.h"

#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <optional>

class ChartDocument;
class ChartView;
class CDataLabel;
class Document;

// The graph pane: the document's data log as a chart of four series against time. It reads
// its chart model file beside the document, or rebuilds the chart from the document file,
// both on a loader thread; it charts the points logged while it is open, keeps the summary,
// and carries out the graph commands the document relays as hints.
//
// It lives on the user-interface thread. The loader thread builds the chart's rows and the
// view's drawing data; a 10 ms timer takes them when the thread has ended (handing the
// document its running figures in short slices), then takes the live queue (filled by the
// new-data-point hint) into the chart. Failures are shown through the prompt service from
// the timer or the command, never from the loader thread.
class CChartForm : public QWidget, public View, public IChartPane {
    Q_OBJECT
public:
    // `link` is the pane's access to `document`, `settings` where its look is stored; all three
    // outlive the pane.
    CChartForm(Document* document, ChartDocument& link, IGraphSettingsStore& settings,
               QWidget* parent = nullptr);
    ~CChartForm() override;

    void OnInitialUpdate() override;
    void OnUpdate(View* sender, Hint hint, const HintObject& object) override;

    // One tick of the 10 ms timer (tests call it directly instead of waiting).
    void Tick();

    // IChartPane
    QWidget* PaneWidget() override { return this; }
    const ChartModel& Model() const override { return m_model; }
    ChartView* Chart() const override { return m_view; }
    const SummaryFigures& Figures() override { return m_builder.Figures(); }
    void ComputeSummary() override;
    ChartWell Well() const override;
    QString DocumentFolder() const override;
    QString ModelFileName() const override { return m_modelFile; }
    GraphSettings Settings() const override { return m_settings.Load(); }

    CDataLabel* ProgressLabel() const { return m_label; }
    const GraphItems& Items() const { return m_items; }
    bool IsLoading() const { return m_loading; }
    bool IsGraphing() const { return m_graphing; }
    bool IsScaleToWindow() const { return m_scaleToWindow; }
    int LiveQueued() const { return int(m_live.size()); }
    // The tooltip of a data point (row 1..n).
    QString TooltipText(int row) const;

    static const QString kReadingText;

    // The colours and style dialog, and what follows on OK (or at once without the dialog).
    void ColorsAndStyle(bool showDialog);

signals:
    // A bulk load has finished and its chart is shown.
    void loadFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The chart's look after the model is read or the load has begun.
    void SetUpChart();
    void CheckOlderFormat(bool chartRead);
    void StartModelLoad();
    void StartBulkLoad();
    // The loader thread's finishing step: the view's drawing data.
    BulkLoad::Finish PrepareDrawing();
    void StartLoading(std::unique_ptr<BulkLoad> load);
    void DropLoad();
    // While the loader thread reads the log: the points still to read, on the label.
    void ShowProgress();
    void FinishLoad(LoadedChart loaded);
    void FinishModelLoad(LoadedChart loaded);
    void Reload();
    // A command the document relays to the pane (its id as the hint).
    void OnRelayedCommand(int command, const HintObject& object);
    void ResetChart();
    void SetSeriesHidden(int series, bool hidden);
    void WriteModelFile();
    void RedrawAll();
    void OnDesigner();
    void OnWizard();
    void SendLetter(QChar letter);

    ChartDocument& m_link;
    IGraphSettingsStore& m_settings;
    ChartModel m_model;
    GraphItems m_items;
    ChartBuilder m_builder;
    ChartFontSettings m_font;
    ChartColor m_background;
    ChartView* m_view;
    CDataLabel* m_label = nullptr;
    QTimer m_timer;
    QString m_modelFile;
    std::unique_ptr<BulkLoad> m_load;
    // The load's result once its thread has ended, and the figures handed on so far.
    // The view's drawing data the loader thread prepares.
    std::shared_ptr<std::shared_ptr<ChartView::PreparedRows>> m_prepared;
    std::deque<ChartPoint> m_live;
    // The well's records the chart has taken (loaded and live), for the model file's stamp.
    std::int64_t m_records = 0;
    bool m_graphing = true;
    bool m_scaleToWindow = true;
    bool m_loading = false;
};
