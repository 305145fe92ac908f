/*
 * Implements the run's life cycle: a card is made on demand through the factory, prepared, and
 * given a grab thread, and both then stay until Shutdown. Tracking and preview are switched
 * separately, but each switch updates the document's measuring flag and sends a hint to the other
 * views. When tracking starts, frames go either through the recorder or straight to the pairing.
 * Every failure becomes a notice emitted for the owner to show, and the run never opens a box
 * itself.
 */
#include "run/TrackingRun.h"

#include "document/AzimuthSource.h"
#include "document/VarnelDoc.h"
#include "framework/DocHints.h"
#include "framework/Logger.h"
#include "video/VidCard.h"
#include "video/VideoStart.h"

#include <QDateTime>

namespace {
const char* const kSource = "TrackingRun";
} // namespace

// The default factory shows a scene with default settings until the owner hands in its own.
// Failures of the pairing and of the recorder both reach the user as Message notices, and a
// pairing that stops by itself is told to the views as TrackingOff.
TrackingRun::TrackingRun(CVarnelDoc* document, ITrackingHost* host, View* sender, QObject* parent)
    : QObject(parent), m_document(document), m_host(host), m_sender(sender),
      m_cardFactory([](int type) { return CreateVidCard(type, SceneSettings{}); }),
      m_pairing(document) {
    connect(&m_pairing, &FramePairing::trackingStopped, this,
            [this] { Notify(DocHint::TrackingOff); });
    connect(&m_pairing, &FramePairing::failed, this,
            [this](const QString& text) { Tell(RunNotice::Kind::Message, text); });
    connect(&m_pairing, &FramePairing::captureDelay, this, [this](int milliseconds) {
        m_document->UpdateAllViews(m_sender, DocHint::CaptureDelay, milliseconds);
    });
    connect(&m_recorder, &RunRecorder::failed, this,
            [this](const QString& text) { Tell(RunNotice::Kind::Message, text); });
}

TrackingRun::~TrackingRun() {
    Shutdown();
}

void TrackingRun::Notify(DocHint hint) {
    m_document->UpdateAllViews(m_sender, hint);
}

// The document measures while either switch is on: turning tracking off with preview still on
// leaves measuring true.
void TrackingRun::SetTracking(bool on) {
    m_trackingActive = on;
    m_document->SetMeasuring(m_trackingActive || m_previewActive);
}

void TrackingRun::SetPreview(bool on) {
    m_previewActive = on;
    m_document->SetMeasuring(m_trackingActive || m_previewActive);
}

void ApplyTrackingParameters(CVarnelDoc& document, FramePairing& pairing,
                             const TrackingParameters& p) {
    pairing.SetParameters(p);
    document.SetLogFilter(p.MinMatches, p.MaxVelocity);
    document.SetLogInterval(p.LogDelay);
    document.SetParticleColors(p.AlphaColor, p.BetaColor);
}

void TrackingRun::ApplyParameters(const TrackingParameters& p) {
    m_parameters = p;
    ApplyTrackingParameters(*m_document, m_pairing, p);
}

// Recording is optional, so every path that cannot record still returns the pairing after one
// notice, and tracking goes on. The preset error covers a well without a file; otherwise Start
// fills it in. An azimuth of -1 goes into the index when the document has no compass.
IFrameReceiver* TrackingRun::FrameReceiver() {
    if (!m_recordRuns)
        return &m_pairing;
    const QString well = m_document->GetPathName();
    QString error = QStringLiteral("The well has no file yet.");
    if (!well.isEmpty()) {
        double azimuth = -1.0;
        if (IAzimuthSource* source = m_document->AzimuthSource())
            azimuth = source->GetAzimuth();
        const auto settings =
            RecordedRunSettings(m_document->Well().wellName, m_parameters, azimuth,
                                m_document->Well().declination, m_recordExtra);
        const QString folder = RunRecorder::FolderFor(well, QDateTime::currentDateTime());
        m_recorder.SetAzimuthSource(m_document->AzimuthSource());
        if (m_recorder.Start(folder, settings, &m_pairing, error))
            return &m_recorder;
    }
    Tell(RunNotice::Kind::Message,
         QStringLiteral("This run is not recorded: %1\nThe measuring goes on.").arg(error));
    return &m_pairing;
}

// A card already made is kept. Only a factory that returns null, such as for an unknown type, is
// told to the user.
bool TrackingRun::CreateCard() {
    if (m_card)
        return true;
    m_card = m_cardFactory(m_cardType);
    if (m_card)
        return true;
    Tell(RunNotice::Kind::Message, QString::fromLatin1(kInvalidVidCardText));
    return false;
}

// Initialize, ReadIniFile, Prepare. A card that fails stays in place, and the next start runs
// the whole sequence again from Initialize.
bool TrackingRun::PrepareCard() {
    // The host learns who holds the card only after Initialize succeeded. Any false result leaves
    // m_card in place for a complete retry.
    if (!m_card->Initialize())
        return false;
    m_host->SetCardHolder(m_document);
    m_card->ReadIniFile();
    if (m_prepareHook && !m_prepareHook(*m_card))
        return false;
    LogReport(kSource, CLogger::Debug, QStringLiteral("Preparing Video"));
    return m_card->Prepare();
}

// Every failure after BeginWait calls EndWait before returning, so the wait cursor cannot stay on.
bool TrackingRun::StartVideo(bool forConfiguration) {
    if (m_videoRunning)
        return true;
    if (!m_host->MayUseVideo(m_document))
        return false;
    if (!CreateCard())
        return false;
    m_host->BeginWait();
    if (!PrepareCard()) {
        m_host->EndWait();
        m_card->ReportError();
        return false;
    }
    if (m_window) {
        // The palette needs a context of the view's window; a headless run has no window
        // and no palette display.
        IDeviceContext* dc = m_window->GetDC();
        if (!dc) {
            m_host->EndWait();
            Tell(RunNotice::Kind::Error, QStringLiteral("No Device Context Available !"));
            return false;
        }
        LogReport(kSource, CLogger::Debug, QStringLiteral("Setting Pallete"));
        m_card->SetPalette(dc);
        m_window->ReleaseDC(dc);
    }
    // The grab thread starts only after the palette, so it never snaps from a card whose palette
    // is still unset.
    if (m_card->StreamsFrames())
        LogReport(kSource, CLogger::Debug, QStringLiteral("Instantiating Video Thread"));
    LogReport(kSource, CLogger::Debug, QStringLiteral("Creating Video Thread"));
    m_grab = StartGrabThread(m_card.get(), m_window, m_previewRect);
    m_videoRunning = true;
    m_host->EndWait();
    // A card without its settings still counts as started: the user is only pointed to F5 and F6.
    if (!m_card->SettingsAvailable() && !forConfiguration)
        Tell(RunNotice::Kind::Error,
             QStringLiteral("VCE Capture Card Registry Data Not Available\n"
                            "Use Video Configuration (F5)\nClick 'Auto Crop'\n"
                            "Click 'Close'\nSave Video Configuration (F6)"));
    return true;
}

void TrackingRun::ToggleTracking() {
    // The grab thread is told first so that it sends no more frames. Then the pairing ends, and
    // Stop writes the recorder's waiting frames and index.
    if (m_trackingActive) {
        if (m_grab)
            m_grab->PostTracking(false, nullptr);
        m_pairing.End();
        m_recorder.Stop();
        SetTracking(false);
        Notify(DocHint::TrackingOff);
        return;
    }
    if (!m_host->CompassReady()) {
        m_host->CompassProblem();
        return;
    }
    if (!StartVideo())
        return;
    // Under the access lock, so that the signal test never runs inside a snap. A card that
    // stays locked for two seconds is stuck in a snap: tracking stays off, as without a signal.
    if (!m_card->Lock(2000)) {
        LogReport(kSource, CLogger::Warn,
                  QStringLiteral("The video card stayed busy: tracking not started"));
        Tell(RunNotice::Kind::Message, QStringLiteral("No Video Signal Detected !"));
        return;
    }
    const bool signal = m_card->DetectSignal();
    m_card->Unlock();
    if (!signal) {
        Tell(RunNotice::Kind::Message, QStringLiteral("No Video Signal Detected !"));
        return;
    }
    // The pairing is begun before the grab thread gets its receiver, so the first frame reaches a
    // pairing already begun. A recording that cannot start is told before the TrackingOn hint.
    SetTracking(true);
    m_pairing.Begin();
    m_grab->PostTracking(true, FrameReceiver());
    Notify(DocHint::TrackingOn);
}

void TrackingRun::TogglePreview() {
    if (m_previewActive) {
        if (m_grab)
            m_grab->PostPreview(false);
        SetPreview(false);
        Notify(DocHint::PreviewOff);
        return;
    }
    if (!StartVideo())
        return;
    m_grab->PostPreview(true);
    SetPreview(true);
    Notify(DocHint::PreviewOn);
}

// The recorder stops only after StopVideo, when the grab thread has ended and hands no more frames
// in during its final writes. The card is destroyed last. A second call finds no card and no
// running video.
void TrackingRun::Shutdown() {
    m_pairing.End();
    const bool running = m_videoRunning;
    StopVideo(m_grab, m_card.get(), running);
    m_recorder.Stop();
    if (running)
        m_videoRunning = false;
    // Without video neither can go on.
    SetTracking(false);
    SetPreview(false);
    m_card.reset();
}
