#include "run/TrackView.h"

#include "document/VarnelDoc.h"
#include "framework/CommandIds.h"
#include "framework/DocHints.h"
#include "framework/Logger.h"
#include "framework/Ticks.h"
#include "run/HintObjects.h"
#include "run/RunRecorder.h"
#include "tracking/TrackingConfigDialog.h"
#include "tracking/TrackingParameters.h"
#include "video/VidCard.h"
#include "video/VidDrvrCnfgDlg.h"
#include "video/VideoSettings.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const char* const kSource = "CTrackView";
constexpr int kEraseDelayMs = 500;
const QColor kFrameBlue(0, 0, 255);
const QColor kStartGrey(192, 192, 192);

QRect ToQRect(const TrackRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

} // namespace

CTrackView::CTrackView(CVarnelDoc* document, ITrackingHost* host, QWidget* parent)
    : QWidget(parent), m_doc(document), m_run(document, host, this),
      m_display(kFrameWidth, kFrameHeight, QImage::Format_RGB32) {
    SetDocument(document);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(kVideoFrame.right() + 12, kVideoFrame.bottom() + 12);
    m_display.fill(kStartGrey);
    m_run.SetPreviewWindow(&m_surface, {kVideoFrame.left(), kVideoFrame.top(),
                                        kVideoFrame.right() + 1, kVideoFrame.bottom() + 1});
    // The view is where the window's run meets the user's settings: the card chosen in the
    // application and the synthetic scene's settings for the stand-in cards.
    m_run.SetCardType(StoredVidCardType());
    m_run.SetCardFactory([](int type) {
        return CreateVidCard(type, ReadSimulatorSettings(), ReadFrameSourceSettings(),
                             ReadCardSettings());
    });
    connect(&m_run, &TrackingRun::notice, &m_notices, &NoticePresenter::Post);
    connect(&m_run.Pairing(), &FramePairing::resultHandled, this,
            [this](const CalcThreadData& job, int) { ShowResult(job); });
    connect(&m_run.Pairing(), &FramePairing::testResult, this, [this](const CDataPoint& point) {
        Doc()->UpdateAllViews(this, DocHint::TestResult, &point);
    });
    connect(&m_surface, &PreviewSurface::pictureReady, this, &CTrackView::TakePicture);
    m_eraseTimer.setSingleShot(true);
    m_eraseTimer.setInterval(kEraseDelayMs);
    connect(&m_eraseTimer, &QTimer::timeout, this, &CTrackView::EraseVideo);
    RegisterCommands();
}

CTrackView::~CTrackView() {
    m_eraseTimer.stop();
    // The grab thread first (it draws into the surface and snaps from the card), then the
    // card; a worker still running goes with the pairing, its result unlogged.
    m_run.Shutdown();
    SetDocument(nullptr);
}

void CTrackView::RegisterCommands() {
    // F1 and F2 go round the document as hints, so every view hears them; the view decides
    // their check marks.
    OnCommand(
        Cmd::ToggleTracking,
        [this] { Doc()->UpdateAllViews(nullptr, Hint::Command(Cmd::ToggleTracking)); },
        [this](CommandState& ui) { ui.SetCheck(m_run.IsTrackingActive()); });
    OnCommand(
        Cmd::TogglePreview,
        [this] { Doc()->UpdateAllViews(nullptr, Hint::Command(Cmd::TogglePreview)); },
        [this](CommandState& ui) { ui.SetCheck(m_run.IsPreviewActive()); });
    OnCommand(Cmd::VideoConfig, [this] { VideoConfiguration(); });
    OnCommand(Cmd::SaveVideoConfig, [this] { SaveVideoConfiguration(); });
    OnCommand(Cmd::TestPictures, [this] { TestCalculation(); });
}

void CTrackView::OnInitialUpdate() {
    m_display.fill(kStartGrey);
    m_video = QImage();
    m_tracker = CropTracker();
    m_run.Pairing().SetCropRect(m_tracker.CropRect());
    // The tracking parameters as the user last set them.
    TrackingParameters parameters;
    parameters.Load();
    m_run.ApplyParameters(parameters);
    update();
}

void CTrackView::OnUpdate(View* sender, Hint hint, const HintObject& object) {
    if (hint.Own() == DocHint::Marker) {
        if (const char letter = HintRead::Marker(object))
            m_run.Pairing().SetPendingMarker(letter);
        return;
    }
    switch (hint.CommandId()) {
    case Cmd::ToggleTracking:
        if (sender != this)
            ToggleTracking();
        break;
    case Cmd::TogglePreview:
        if (sender != this)
            TogglePreview();
        break;
    case Cmd::TrackingConfig:
        TrackingConfiguration();
        break;
    case Cmd::VideoDriver: // the picture source of this view's card, changed at once
        RunVideoDriverCommand(m_run.Card(), ReadSimulatorSettings(), this);
        break;
    default:
        break;
    }
}

void CTrackView::ToggleTracking() {
    // Whether this run is recorded is read as it starts: the switch applies from the next run.
    if (!m_run.IsTrackingActive())
        m_run.SetRecordRuns(RecordRunsStored(), {{"Card", std::to_string(StoredVidCardType())}});
    m_run.ToggleTracking();
}

void CTrackView::TogglePreview() {
    const bool wasOn = m_run.IsPreviewActive();
    m_run.TogglePreview();
    if (wasOn && !m_run.IsPreviewActive()) {
        // The grab thread may still be drawing the frame it had begun: the picture is
        // erased once that is surely over.
        m_eraseTimer.start();
    } else if (m_run.IsPreviewActive()) {
        m_eraseTimer.stop();
    }
}

void CTrackView::EraseVideo() {
    m_video = QImage();
    m_surface.Take();
    update(kVideoFrame.adjusted(-2, -2, 2, 2));
}

void CTrackView::TrackingConfiguration() {
    TrackingConfigDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_run.ApplyParameters(dialog.Params());
    // The capture rate of a Video-for-Windows capture window would be set here; the cards
    // of this program grab as fast as they can and the pairing keeps the delay.
    Doc()->UpdateAllViews(this, DocHint::ParametersChanged);
}

void CTrackView::VideoConfiguration() {
    if (!m_run.StartVideo(true))
        return;
    CVidCard* card = m_run.Card();
    if (!card->Lock(2000)) {
        LogReport(kSource, CLogger::Warn,
                  QStringLiteral("The video card stayed busy: no video configuration"));
        return;
    }
    if (!card->Configure(nullptr, this))
        card->ReportError();
    card->Unlock();
}

void CTrackView::SaveVideoConfiguration() {
    if (!m_run.StartVideo(true))
        return;
    CVidCard* card = m_run.Card();
    if (!card->Lock(2000)) {
        LogReport(kSource, CLogger::Warn,
                  QStringLiteral("The video card stayed busy: video configuration not saved"));
        return;
    }
    card->SaveSettings();
    card->Unlock();
}

void CTrackView::TestCalculation() {
    if (!m_run.Pairing().StartTestCalculation(TickCount()))
        LogReport(kSource, CLogger::Info,
                  QStringLiteral("Test calculation not started: a calculation is running"));
}

void CTrackView::ShowResult(const CalcThreadData& job) {
    const ResultImage& image = job.DrawTarget;
    m_display = QImage(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(),
                       image.BytesPerLine(), QImage::Format_RGB32)
                    .copy();
    update(kRepaintRect);
    emit resultShown();
}

void CTrackView::TakePicture() {
    std::optional<PreviewSurface::Picture> picture = m_surface.Take();
    // A picture drawn just before preview went off is not shown any more.
    if (!picture || !m_run.IsPreviewActive())
        return;
    m_video = std::move(picture->image);
    m_videoTarget = picture->target;
    update(m_videoTarget);
}

void CTrackView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_video.isNull())
        painter.drawImage(m_videoTarget, m_video);
    // The blue frames go over the edge of the stretched video, so they stay 4 pixels wide.
    painter.setPen(QPen(kFrameBlue, 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(kResultFrame.left(), kResultFrame.top(), kResultFrame.width(),
                            kResultFrame.height()));
    painter.drawRect(
        QRectF(kVideoFrame.left(), kVideoFrame.top(), kVideoFrame.width(), kVideoFrame.height()));
    painter.drawImage(kDisplayRect.topLeft(), m_display);
    DrawTracker(painter);
}

void CTrackView::DrawTracker(QPainter& painter) const {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    const TrackRect r = CropTracker::Normalized(m_tracker.Rect());
    painter.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    for (int h = CropTracker::TopLeft; h <= CropTracker::Left; ++h)
        painter.fillRect(ToQRect(m_tracker.HandleRect(h)), Qt::black);
}

void CTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (m_tracker.Press(p.x(), p.y(), m_run.Pairing().CropRect()))
        update(kRepaintRect);
}

void CTrackView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_tracker.IsEditing())
        return;
    const QPoint p = event->position().toPoint();
    m_tracker.Drag(p.x(), p.y());
    update(kRepaintRect);
}

void CTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (!m_tracker.Release(p.x(), p.y()))
        return;
    // Taken by the next pair; a pair already calculating keeps its crop.
    m_run.Pairing().SetCropRect(m_tracker.CropRect());
    update(kRepaintRect);
}

void CTrackView::SendMarker(char letter) {
    m_run.Pairing().SetPendingMarker(letter);
    Doc()->UpdateAllViews(this, DocHint::Marker, HintRead::FromMarker(letter));
}

void CTrackView::keyPressEvent(QKeyEvent* event) {
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (const char letter = MarkerOfKey(event->text(), command)) {
        SendMarker(letter);
        return;
    }
    QWidget::keyPressEvent(event);
}
