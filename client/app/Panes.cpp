/*
 * Gives a well's window two panes. TrackPane owns the document's tracking run, shows the latest
 * result image and the on/off state of tracking and preview, and answers the toggle commands.
 * ReadoutPane shows the figures of each new data point the document announces through its update
 * hints. A TrackPane's run lives from construction until Release, which also detaches the
 * document.
 */
#include "app/Panes.h"

#include "app/OstraneApp.h"
#include "document/DataPoint.h"
#include "document/DocHints.h"
#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "run/TrackingRun.h"
#include "tracking/CalcThreadData.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

TrackPane::TrackPane(CVarnelDoc* document, COstraneApp& app, QWidget* parent)
    : QWidget(parent), m_run(std::make_unique<TrackingRun>(document, &app, this)) {
    // The run's failures are shown from the event loop, never inside the run's own call.
    connect(m_run.get(), &TrackingRun::notice, &m_notices, &NoticePresenter::Post);
    setObjectName(QStringLiteral("TrackPane"));
    setMinimumWidth(0);
    SetDocument(document);
    // The optional service can preset the run before any command reaches it.
    if (app.Services().prepareRun)
        app.Services().prepareRun(*m_run);
    connect(&m_run->Pairing(), &FramePairing::resultHandled, this,
            [this](const CalcThreadData& job, int) {
                // The QImage is built over the job's buffer without owning it; copy() makes a deep
                // copy, so the picture stays valid after the job's buffer is reused.
                m_result = QImage(reinterpret_cast<const uchar*>(job.DrawTarget.Bits()),
                                  ResultImage::Width(), ResultImage::Height(),
                                  ResultImage::BytesPerLine(), QImage::Format_RGB32)
                               .copy();
                update();
            });
    // Both toggles are enabled only while the pane has a document; their check marks show the
    // run's live state.
    const auto idle = [this](CommandState& ui) { ui.Enable(Doc() != nullptr); };
    OnCommand(
        Cmd::ToggleTracking,
        [this] {
            m_run->ToggleTracking();
            update();
        },
        [this, idle](CommandState& ui) {
            idle(ui);
            ui.SetCheck(m_run->IsTrackingActive());
        });
    OnCommand(
        Cmd::TogglePreview,
        [this] {
            m_run->TogglePreview();
            update();
        },
        [this, idle](CommandState& ui) {
            idle(ui);
            ui.SetCheck(m_run->IsPreviewActive());
        });
}

TrackPane::~TrackPane() {
    // Release resets the run before clearing the document, so the run stops while its document is
    // still attached.
    Release();
}

CVarnelDoc* TrackPane::Doc() const {
    return static_cast<CVarnelDoc*>(GetDocument());
}

void TrackPane::OnInitialUpdate() {
    // Checked because Release may have already reset the run.
    if (m_run)
        m_run->LoadParameters();
}

void TrackPane::Release() {
    m_run.reset();
    SetDocument(nullptr);
}

QString TrackPane::StateText() const {
    // After Release there is no run, and the state line is empty.
    if (!m_run)
        return {};
    return QStringLiteral("Tracking %1 (F1)   Preview %2 (F2)")
        .arg(m_run->IsTrackingActive() ? QStringLiteral("on") : QStringLiteral("off"),
             m_run->IsPreviewActive() ? QStringLiteral("on") : QStringLiteral("off"));
}

void TrackPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The picture is drawn at a fixed offset and at the result image's own size; it stays black
    // until the first result arrives.
    const QRect picture(18, 10, ResultImage::Width(), ResultImage::Height());
    if (m_result.isNull())
        p.fillRect(picture, Qt::black);
    else
        p.drawImage(picture.topLeft(), m_result);
    // The rectangle is shifted out by one pixel on the top and left so the border sits around the
    // picture, not over it.
    p.drawRect(picture.adjusted(-1, -1, 0, 0));
    p.drawText(QPoint(18, picture.bottom() + 24), StateText());
}

ReadoutPane::ReadoutPane(CVarnelDoc* document, QWidget* parent)
    : QWidget(parent), m_text(new QLabel(this)) {
    setObjectName(QStringLiteral("ReadoutPane"));
    auto* layout = new QVBoxLayout(this);
    m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_text->setText(QStringLiteral("No data point yet"));
    layout->addWidget(m_text);
    SetDocument(document);
}

void ReadoutPane::OnUpdate(View*, long hint, const std::any& object) {
    // The pointer form of any_cast gives null when the object holds another type. Other hints,
    // other types and null points are all ignored.
    const auto* point = std::any_cast<const CDataPoint*>(&object);
    if (hint != DocHint::NewDataPoint || !point || !*point)
        return;
    // Counts the points this pane has been told of since it was made, not the document's total.
    ++m_points;
    const auto* doc = static_cast<CVarnelDoc*>(GetDocument());
    m_text->setText(QStringLiteral("Points logged: %1\nDirection: %2 deg\nVelocity: %3 um/s\n"
                                   "Particles: %4\nAzimuth: %5")
                        .arg(m_points)
                        .arg((*point)->direction, 0, 'f', 1)
                        .arg((*point)->velocity, 0, 'f', 1)
                        .arg((*point)->particleCount)
                        .arg(doc ? doc->TrueAzimuthText() : QString()));
}
