#pragma once

#include "tracking/CalcThreadData.h"
#include "tracking/TrackingParameters.h"
#include "video/PreviewThread.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

class CCalcLoop;
class CCalcThread;
class CDataPoint;
class CVarnelDoc;

// The frame pairing of a tracking view, without the view: it keeps the first frame of a pair,
// drops frames until one is at least the capture delay younger, fills the job record of the
// pair and starts one calculation worker for it; the worker's result is offered to the
// document for logging, after which the next pair begins. Frames arriving while a worker runs
// are dropped. Lives on the user-interface thread; the grab thread reaches it only through
// PostFrame, which queues the frame to that thread.
//
// Every frame handed over belongs to the pairing from then on and is freed on every path:
// kept as the first frame (its header and pixels are copied, the frame itself freed), used as
// the second frame, dropped, or hit by an error.
class FramePairing : public QObject, public IFrameReceiver {
    Q_OBJECT
public:
    // Pair states.
    enum State : int { WaitingForFirst = 1, FirstHeld = 2, Calculating = 3 };

    // The places where the pairing allocates or starts something, for tests that make them
    // fail: a hook that returns true for a step makes that step fail as if memory or a thread
    // could not be had.
    enum class Step { JobRecord, Header, FirstPixels, SecondPixels, Worker };
    using FaultHook = std::function<bool(Step)>;

    // The document receives the results; it must outlive the pairing.
    explicit FramePairing(CVarnelDoc* document, QObject* parent = nullptr);
    ~FramePairing() override;

    // The parameters the view keeps (FrameDelay, Threshold, DrawLines, Width, Height) and
    // MinSize, which the jobs carry to their workers; they apply from the next pair on.
    // With AutoDelay the capture delay starts again from FrameDelay.
    void SetParameters(const TrackingParameters& parameters);
    std::int32_t FrameDelay() const { return m_parameters.FrameDelay; }
    // The capture delay of the next pair: FrameDelay, or with AutoDelay the delay the
    // measured flow asks for (see CaptureDelay.h).
    std::int32_t CaptureDelayInUse() const { return m_delay; }
    bool AutoDelay() const { return m_parameters.AutoDelay != 0; }
    // The part of the frame the detection uses; applies from the next job on.
    void SetCropRect(const TrackRect& crop) { m_crop = ClampToFrame(crop); }
    TrackRect CropRect() const { return m_crop; }
    // The marker letter for the next job ('A' to 'Z'), 0 for none.
    void SetPendingMarker(char marker) { m_pendingMarker = marker; }
    char PendingMarker() const { return m_pendingMarker; }

    // Tracking starts: a job left over (its worker could not be made) is freed and the next
    // frame begins a pair. Until then, and after End, frames are freed unused (frames still
    // in flight when tracking is switched off).
    void Begin();
    void End();
    bool IsActive() const { return m_active; }
    State PairState() const { return m_state; }
    bool IsCalculating() const { return m_calculating; }
    // The record of the pair in progress while no worker holds it (state 2), else null.
    const CalcThreadData* HeldJob() const { return m_job.get(); }
    // Bytes of the first frame's header with its colour masks or table (state 2; empty for
    // words).
    const std::vector<std::uint8_t>& HeldHeader() const { return m_header; }

    // From any thread: hands the frame to the pairing's thread (a queued event). Frames still
    // queued when the pairing goes are freed with their events.
    void PostFrame(FrameHandle frame, std::uint32_t stamp) override;
    // On the pairing's thread: one grabbed frame with its millisecond tick count.
    void OnFrame(FrameHandle frame, std::uint32_t stamp);
    // The same for a frame given as its 16-bit 5-5-5 words, `width` by `height`, rows
    // top-down (a recording's): the words go straight into the pair's record, and no header
    // is held. Too few words make an unusable frame.
    void OnFrameWords(std::span<const std::uint16_t> topDown, int width, int height,
                      std::uint32_t stamp);

    // The test calculation: one job on the two built-in test pictures, taken at `now` and
    // 500 ms later, with every other input as a pair of frames gets (but not the pending
    // marker, which waits for a real pair). Its result is a check, never a data point: it is
    // not offered to the document but handed out by testResult (and resultHandled with
    // `logged` 0). A pair held so far is given up, and the next pair starts after the result.
    // False, and nothing started, while a worker runs: its pair would be lost and two
    // results would race for one record.
    bool StartTestCalculation(std::uint32_t now);

    void SetFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
    // From now on one worker thread that stays calculates every pair, rather than a worker
    // of its own per pair (a replay, which calculates pair after pair).
    void UseLongLivedWorker();
    // Whether the jobs draw their result images (by default they do; nothing shows them in a
    // replay).
    void SetDrawResultImages(bool draw) { m_drawResultImages = draw; }

signals:
    // A failure that the read-out shows as tracking off (the view sends hint 200); the
    // document's tracking flag and the grab thread stay as they are.
    void trackingStopped();
    // A failure of the pairing with its text for an OK box. Emitted from inside the frame's
    // handler: the owner shows it later, outside this call (see NoticePresenter).
    void failed(const QString& text);
    // A worker's result after the document was offered it (`logged` is AppendMeasurement's
    // answer); the view shows job.DrawTarget. The record is freed right afterwards.
    void resultHandled(const CalcThreadData& job, int logged);
    // The result of a test calculation as the point it would have been, not logged; its
    // time is the present.
    void testResult(const CDataPoint& point);
    // With AutoDelay only: the capture delay in use, when tracking starts and after each
    // result.
    void captureDelay(int milliseconds);

private:
    // A record for a new pair: the one of the last pair handled, cleared, with the room of
    // its buffers (frames, particle lists, result image), else a new one.
    std::unique_ptr<CalcThreadData> NewJob();
    // Whether a frame with this stamp completes the pair held (state 2).
    bool Due(std::uint32_t stamp) const;
    void TakeFirstFrame(FrameHandle frame, std::uint32_t stamp);
    void TakeSecondFrame(FrameHandle frame, std::uint32_t stamp);
    void StartWorker();
    // The inputs that come from the view and the document rather than from the frames.
    void FillInputs(CalcThreadData& job);
    void OnResult(std::unique_ptr<CalcThreadData> job);
    // With AutoDelay: whether the pair's shift was below resolution, and the next delay.
    bool FollowFlow(const CalcThreadData& job);
    bool Fails(Step step) const { return m_faultHook && m_faultHook(step); }
    // Runs one allocating step of a pair. An allocation failure, real or made by the fault
    // hook, reports `failure` and returns false.
    template <typename Copy> bool Allocate(Step step, const char* failure, Copy&& copy) {
        try {
            if (Fails(step))
                throw std::bad_alloc();
            copy();
            return true;
        } catch (const std::bad_alloc&) {
            emit failed(QString::fromLatin1(failure));
            return false;
        }
    }
    // Logs a frame the calculation cannot read, once until a usable frame comes again.
    bool Usable(const VidFrame& frame);

    CVarnelDoc* m_document;
    // Automatic compass mode: no pair begins before the run's first reading, and the job
    // in hand was filled without one (its result is counted, not logged).
    bool m_readingSeen = false;
    bool m_withoutReading = false;
    State m_state = WaitingForFirst;
    bool m_active = false;
    bool m_drawResultImages = true;
    bool m_calculating = false;
    bool m_unusableLogged = false;
    bool m_testRunning = false; // the worker calculates the test pictures
    std::unique_ptr<CalcThreadData> m_job;
    std::unique_ptr<CalcThreadData> m_spare; // the record of the last pair, for the next
    std::vector<std::uint8_t> m_header;
    CCalcThread* m_worker = nullptr; // a child of this object
    CCalcLoop* m_loop = nullptr;     // the worker that stays, a child of this object
    char m_pendingMarker = 0;
    TrackRect m_crop = kFullFrame;
    // The colours and the logging settings in here are the document's business and unused.
    TrackingParameters m_parameters;
    std::int32_t m_delay = m_parameters.FrameDelay;
    FaultHook m_faultHook;
};
