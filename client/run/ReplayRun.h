#pragma once

#include "run/FramePairing.h"
#include "tracking/TrackingParameters.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CVarnelDoc;
class FrameReader;
class Recording;
class VirtualTickClock;

// Measures a recording again: its frames go to a frame pairing as a live run's grab thread
// would deliver them, on the recording's own clock. The tick clock is a virtual one set to each
// frame's stamp, and the document's calendar clock reads the recording's start plus the ticks
// since its first frame, so every record carries the time its frames were recorded.
//
// A calculation takes no time on that clock: the pairing waits for each result before the
// next frame arrives, so the same recording and parameters always give the same pairs and the
// same records, however fast the machine. Only the frames a pair uses are read; the frames
// the pairing would drop (younger than the capture delay) are skipped by their stamps.
//
// The frames are read on a reader thread of the run's own, never on the run's thread: while
// the worker calculates a pair, the reader reads the frames the next pair will take (as far
// as they can be told before the result: the delay may change with it; a frame guessed wrong
// is read again once it is known).
//
// Lives on the user-interface thread; Run spins an event loop for the workers' results and
// the frames read.
class ReplayRun : public QObject {
    Q_OBJECT
public:
    // How far the run has come: frames passed, of all.
    using Progress = std::function<void(std::size_t done, std::size_t total)>;

    // The document and the recording must outlive the run. Installs its virtual clock for as
    // long as it lives: make it before, and end it after, whatever else reads the ticks.
    ReplayRun(CVarnelDoc* document, Recording& recording, QObject* parent = nullptr);
    ~ReplayRun() override;

    // As TrackingRun::ApplyParameters.
    void ApplyParameters(const TrackingParameters& parameters);
    FramePairing& Pairing() { return m_pairing; }
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // Runs the recording through to its end, or until Stop. False with the reason in `error`
    // when a frame cannot be read or the pairing fails; the records logged until then stay.
    bool Run(QString& error);
    // From the run's thread (a signal handler's notifier): ends the run after the pair in
    // progress.
    void Stop();

private:
    void Step();
    // The next frame the pairing takes in its state, or Count() when the recording has none.
    std::size_t NextWanted() const;
    // The pairing's capture delay; a negative one counts as none.
    std::uint32_t DelayInUse() const;
    // The first frame from `from` on that lies at least `delay` after the stamp `firstTime`.
    std::size_t FirstDue(std::size_t from, std::uint32_t firstTime, std::uint32_t delay) const;
    // Asks the reader for the frames of the pair after the one being calculated.
    void ReadAhead();
    void Finish(const QString& error = {});

    CVarnelDoc* m_document;
    Recording& m_recording;
    std::unique_ptr<VirtualTickClock> m_clock;
    FramePairing m_pairing;
    Progress m_progress;
    std::size_t m_next = 0;
    std::vector<std::uint16_t> m_pixels; // the frame taken last; its room serves the next
    std::unique_ptr<FrameReader> m_reader;
    bool m_running = false;
    bool m_stopping = false;
    QString m_error;
    class QEventLoop* m_loop = nullptr;
};
