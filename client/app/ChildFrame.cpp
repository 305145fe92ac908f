#include "app/ChildFrame.h"

#include "app/OstraneApp.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "graph/widgets/ChartForm.h"
#include "run/DocumentChart.h"
#include "run/MetricForm.h"
#include "run/ProfileGraphSettings.h"
#include "run/TrackView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

CChildFrame::CChildFrame(CVarnelDoc* document, COstraneApp& app, bool graphPane, QWidget* parent)
    : QWidget(parent), m_app(app), m_document(document),
      m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_track(new CTrackView(document, &app, m_splitter)),
      m_readout(new CMetricForm(document, m_splitter)) {
    if (app.Services().prepareRun)
        app.Services().prepareRun(m_track->Run());
    setObjectName(QStringLiteral("ChildFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/document.png")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    m_splitter->addWidget(m_track);
    m_splitter->addWidget(m_readout);
    if (graphPane) {
        m_chartLink = std::make_unique<DocumentChart>(*document);
        m_graphSettings = std::make_unique<ProfileGraphSettings>();
        m_graph = new CChartForm(document, *m_chartLink, *m_graphSettings, m_splitter);
        m_splitter->addWidget(m_graph);
    }
    // The tracking view keeps its width; a wider window widens the read-out (Normal mode) or
    // the graph (Graph mode).
    m_splitter->setStretchFactor(0, 0);
    m_readout->installEventFilter(this);
    RegisterCommands();
    SetNormalMode();
}

CChildFrame::~CChildFrame() {
    ReleaseDocument();
}

void CChildFrame::RegisterCommands() {
    OnCommand(
        Cmd::ViewNormal, [this] { SetNormalMode(); },
        [this](CommandState& ui) { ui.SetCheck(m_mode == Normal); });
    OnCommand(
        Cmd::ViewGraph, [this] { SetGraphMode(); },
        [this](CommandState& ui) {
            ui.Enable(HasGraphPane());
            ui.SetCheck(HasGraphPane() && m_mode == Graph);
        });
    // In the graph view the tracking view is hidden but still there: the video card's
    // configuration (F5) and its saving (F6) reach it as in the normal view.
    for (const int id : {Cmd::VideoConfig, Cmd::SaveVideoConfig})
        OnCommand(id, [this, id] {
            if (m_track && !m_released)
                m_track->OnCmdMsg(id);
        });
}

void CChildFrame::SetNormalMode() {
    if (m_released)
        return;
    // Panes are shown or hidden before the widths are set: a hidden pane takes none.
    m_track->show();
    m_readout->show();
    QList<int> sizes{kTrackWidth, kReadoutWidth};
    if (m_graph) {
        m_graph->hide();
        sizes << 0;
        m_splitter->setStretchFactor(2, 0);
    }
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes(sizes);
    m_mode = Normal;
    SetActiveView(m_track);
}

void CChildFrame::SetGraphMode() {
    if (!m_graph || m_released)
        return;
    m_graph->show();
    m_track->hide();
    m_readout->hide();
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 1);
    m_splitter->setSizes({0, 0, kGraphWidth});
    m_mode = Graph;
    SetActiveView(m_graph);
}

void CChildFrame::SetActiveView(View* view) {
    // The read-out is never the active view: F5, F6 and the other commands of the tracking
    // view must keep reaching it while the user looks at the figures.
    if (view == m_readout)
        view = m_track;
    m_active = view;
}

bool CChildFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_readout &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn))
        SetActiveView(m_readout);
    return QWidget::eventFilter(watched, event);
}

void CChildFrame::ReleaseDocument() {
    if (m_released)
        return;
    m_released = true;
    m_active = nullptr;
    // The run ends first: its grab thread and card must be gone before the document is.
    // The panes go with it; the frame itself is about to close.
    m_track->hide();
    m_readout->hide();
    delete m_track;
    m_track = nullptr;
    delete m_readout;
    m_readout = nullptr;
    // The graph pane goes now: its load timer must not reach the document after it, and as a
    // child widget it would otherwise outlive the link it reads through.
    delete m_graph;
    m_graph = nullptr;
    m_chartLink.reset();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_released) {
        event->accept();
        return;
    }
    // The window's close box closes the document (which asks to save a changed one); the
    // frame goes when the document does, after this event has been handled.
    event->ignore();
    QTimer::singleShot(0, &m_app, [app = &m_app, doc = QPointer<CVarnelDoc>(m_document)] {
        if (doc)
            app->CloseDocument(doc);
    });
}
