#pragma once

#include "framework/CmdTarget.h"

#include <QSplitter>
#include <QWidget>

#include <memory>

class CChartForm;
class CMetricForm;
class COstraneApp;
class CTrackView;
class CVarnelDoc;
class DocumentChart;
class ProfileGraphSettings;
class View;

// A document window: the tracking view, the live read-out and (with the application's graph
// option) the graph side by side. Normal mode shows the first two at 500 and 280 pixels;
// Graph mode shows only the graph. The tracking view stays the active view whatever is
// clicked in the read-out, so the commands routed to the active view keep reaching it.
class CChildFrame : public QWidget, public CmdTarget {
    Q_OBJECT
public:
    enum ViewMode { Normal = 1, Graph = 2 };
    static constexpr int kTrackWidth = 500;
    static constexpr int kReadoutWidth = 280;
    static constexpr int kGraphWidth = 600;

    CChildFrame(CVarnelDoc* document, COstraneApp& app, bool graphPane, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CVarnelDoc* Document() const { return m_document; }
    QSplitter* Splitter() const { return m_splitter; }
    CTrackView* Track() const { return m_track; }
    CMetricForm* Readout() const { return m_readout; }
    CChartForm* GraphForm() const { return m_graph; }
    bool HasGraphPane() const { return m_graph != nullptr; }
    ViewMode Mode() const { return m_mode; }
    View* ActiveView() const { return m_active; }
    // Makes a pane the active view; the read-out hands it on to the tracking view.
    void SetActiveView(View* view);

    void SetNormalMode();
    void SetGraphMode();

    // The document is closing: the panes end their work and let go of it at once.
    void ReleaseDocument();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterCommands();

    COstraneApp& m_app;
    CVarnelDoc* m_document;
    QSplitter* m_splitter; // the panes, at the widths set here
    CTrackView* m_track;
    CMetricForm* m_readout;
    // The graph pane reads the document through this link; the pane is deleted before it.
    std::unique_ptr<DocumentChart> m_chartLink;
    // Where the graph pane's look is stored (the profile); the pane is deleted before it.
    std::unique_ptr<ProfileGraphSettings> m_graphSettings;
    CChartForm* m_graph = nullptr;
    View* m_active = nullptr;
    ViewMode m_mode = Normal;
    bool m_released = false;
};
