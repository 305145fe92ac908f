#pragma once

#include "run/FramePairing.h"
#include "run/NoticePresenter.h"
#include "run/RunRecorder.h"
#include "tracking/TrackingParameters.h"
#include "video/PreviewThread.h"

#include <QObject>

#include <functional>
#include <memory>

class CVarnelDoc;
enum class DocHint;
class View;
class CVidCard;

// What the tracking run asks of the application: whether this document may use the single
// capture card, who holds it, whether the compass is usable, and the wait cursor.
class ITrackingHost {
public:
    virtual ~ITrackingHost() = default;
    // May settle with the user which document gives the card up; false: video does not start.
    virtual bool MayUseVideo(CVarnelDoc* document) = 0;
    // After the card's Initialize succeeded for this document.
    virtual void SetCardHolder(CVarnelDoc* document) = 0;
    // True when the compass model's status code is 0.
    virtual bool CompassReady() = 0;
    // The compass problem prompt (see CompassProblemQuestion); tracking stays off afterwards.
    virtual void CompassProblem() = 0;
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

// Hands the tracking parameters out as a tracking view's initial update does: the pairing
// keeps FrameDelay, Threshold, DrawLines, Width, Height and MinSize; the document takes the
// logging filter and interval and the particle colours.
void ApplyTrackingParameters(CVarnelDoc& document, FramePairing& pairing,
                             const TrackingParameters& parameters);

// The video and tracking side of one tracking view, without its window: the capture card and
// its grab thread, started on first need; tracking and preview switched on and off; the frame
// pairing that feeds the calculation workers and hands their results to the document.
// Lives on the user-interface thread, as the view that owns it. It opens no box itself: what
// the user must read is emitted as a notice, and the owner shows it (NoticePresenter).
class TrackingRun : public QObject {
    Q_OBJECT
public:
    using CardFactory = std::function<std::unique_ptr<CVidCard>(int type)>;
    // Runs between ReadIniFile and Prepare; false stops the start (after telling the user).
    using PrepareHook = std::function<bool(CVidCard&)>;

    // The document and the host must outlive the run. Hints go to the document's views with
    // `sender` (the owning view, which does not hear its own hints; may be null).
    TrackingRun(CVarnelDoc* document, ITrackingHost* host, View* sender = nullptr,
                QObject* parent = nullptr);
    // Shuts down in a safe order (see Shutdown).
    ~TrackingRun() override;

    // How the card is made from its type (tests hand in fake cards). By default a card of
    // CreateVidCard showing the default synthetic scene; the owner hands in the scene of its
    // settings this way.
    void SetCardFactory(CardFactory factory) { m_cardFactory = std::move(factory); }
    // The card type, as stored under "VideoCard"/"CardType" (read by the owner). Until one
    // is set, or with a code of no card, video does not start ("Invalid Video Card ...").
    void SetCardType(int type) { m_cardType = type; }
    // A headless run corrects card settings here that a user would correct with F5.
    void SetPrepareHook(PrepareHook hook) { m_prepareHook = std::move(hook); }
    // The window the preview is drawn into, at `rect` of its client area, and whose context
    // gets the card's palette; without one the run is headless: no palette is set and
    // nothing is drawn.
    void SetPreviewWindow(IPreviewWindow* window, const VidRect& rect) {
        m_window = window;
        m_previewRect = rect;
    }

    // The tracking parameters, handed out as the view's initial update does (the owner
    // reads them from the profile): the view keeps FrameDelay, Threshold, DrawLines, Width
    // and Height (the pairing uses them); the document takes the logging filter and interval
    // and the particle colours.
    void ApplyParameters(const TrackingParameters& parameters);

    // Records every frame of each tracking run from its next start on, as a recording folder
    // beside the well (RunRecorder::FolderFor) whose index notes the run's settings and
    // `extra`; a recording that cannot begin or goes wrong is told as a notice and the run
    // measures on without it.
    void SetRecordRuns(bool on, std::vector<std::pair<std::string, std::string>> extra = {}) {
        m_recordRuns = on;
        m_recordExtra = std::move(extra);
    }
    RunRecorder& Recorder() { return m_recorder; }

    // Starts the card and the grab thread unless the video runs already. False
    // when video did not start (a notice or the card's own report says why). A card without
    // its settings is told to go to the Video Configuration (F5), unless that is where the
    // video is being started for (`forConfiguration`).
    bool StartVideo(bool forConfiguration = false);
    // Switches tracking off, or on after the compass, video and signal checks.
    void ToggleTracking();
    // Switches the preview off, or on after starting video.
    void TogglePreview();
    // Ends the grab thread (joined, so it touches nothing afterwards), closes the card under
    // its lock when video was running, destroys the card. Safe to call more than once.
    void Shutdown();

    // The run's state, as the menu's check marks show it.
    bool IsTrackingActive() const { return m_trackingActive; }
    bool IsPreviewActive() const { return m_previewActive; }
    // The card and its grab thread run for this document.
    bool IsVideoRunning() const { return m_videoRunning; }

    FramePairing& Pairing() { return m_pairing; }
    CVidCard* Card() const { return m_card.get(); }
    CPreviewThread* GrabThread() const { return m_grab.get(); }

signals:
    // Something the user must read: a failure of a command (emitted before the command
    // returns) or of the frame pairing (emitted from inside its frame handler).
    void notice(const RunNotice& notice);

private:
    bool CreateCard();
    bool PrepareCard();
    void Notify(DocHint hint);
    void SetTracking(bool on);
    void SetPreview(bool on);
    void Tell(RunNotice::Kind kind, const QString& text) { emit notice({kind, text}); }
    // Where the grab thread's frames go when tracking starts: the recorder when this run is
    // recorded, else the pairing.
    IFrameReceiver* FrameReceiver();

    CVarnelDoc* m_document;
    ITrackingHost* m_host;
    View* m_sender;
    IPreviewWindow* m_window = nullptr;
    VidRect m_previewRect;
    CardFactory m_cardFactory;
    PrepareHook m_prepareHook;
    int m_cardType = -1;
    bool m_trackingActive = false;
    bool m_previewActive = false;
    bool m_videoRunning = false;
    // Declared before the grab thread, which holds a pointer to it: the thread goes first.
    FramePairing m_pairing;
    // After the pairing it hands the frames to, and before the grab thread that feeds it.
    RunRecorder m_recorder;
    bool m_recordRuns = false;
    std::vector<std::pair<std::string, std::string>> m_recordExtra;
    TrackingParameters m_parameters;
    std::unique_ptr<CVidCard> m_card;
    std::unique_ptr<CPreviewThread> m_grab;
};
