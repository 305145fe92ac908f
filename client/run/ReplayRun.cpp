#include "run/ReplayRun.h"

#include "devices/PackedDib.h"
#include "devices/Recording.h"
#include "document/VarnelDoc.h"
#include "framework/Ticks.h"
#include "run/TrackingRun.h"
#include "video/VidFrame.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Reads frames of a recording on a thread of its own, in the order asked, and keeps each
// frame read until it is taken or no longer asked for. Every read of the recording goes
// through it, one at a time, so the recording is never read by two threads at once.
class FrameReader {
public:
    // `onRead` is called on the reader's thread after each frame read.
    FrameReader(Recording& recording, std::function<void()> onRead)
        : m_recording(recording), m_onRead(std::move(onRead)), m_thread([this] { Loop(); }) {}

    // Waits for the read in progress.
    ~FrameReader() {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
            m_queue.clear();
        }
        m_wake.notify_one();
        m_thread.join();
    }
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // The frames wanted next, in order: those not read or being read yet are queued, frames
    // read that are not among them are dropped.
    void Ask(std::initializer_list<std::size_t> indexes) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            std::erase_if(m_read, [&](Frame& f) {
                if (std::find(indexes.begin(), indexes.end(), f.index) != indexes.end())
                    return false;
                m_spare.push_back(std::move(f.pixels));
                return true;
            });
            m_queue.clear();
            for (const std::size_t i : indexes)
                if (i != m_reading && std::none_of(m_read.begin(), m_read.end(),
                                                   [i](const Frame& f) { return f.index == i; }))
                    m_queue.push_back(i);
        }
        m_wake.notify_one();
    }

    enum class Taken { Ready, Pending, NotAsked };
    // Frame `index` if it has been read: its pixels swapped into `pixels` and the read's
    // outcome into `result`.
    Taken Take(std::size_t index, std::vector<std::uint16_t>& pixels, Result& result) {
        const std::lock_guard<std::mutex> lock(m_lock);
        for (auto f = m_read.begin(); f != m_read.end(); ++f) {
            if (f->index != index)
                continue;
            pixels.swap(f->pixels);
            result = f->result;
            m_spare.push_back(std::move(f->pixels));
            m_read.erase(f);
            return Taken::Ready;
        }
        const bool queued = std::find(m_queue.begin(), m_queue.end(), index) != m_queue.end();
        return queued || m_reading == index ? Taken::Pending : Taken::NotAsked;
    }

private:
    static constexpr std::size_t kNone = std::size_t(-1);

    struct Frame {
        std::size_t index = kNone;
        std::vector<std::uint16_t> pixels;
        Result result;
    };

    void Loop() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            Frame frame;
            frame.index = m_reading = m_queue.front();
            m_queue.pop_front();
            if (!m_spare.empty()) {
                frame.pixels = std::move(m_spare.back());
                m_spare.pop_back();
            }
            lock.unlock();
            frame.result = m_recording.Load(frame.index, frame.pixels);
            lock.lock();
            m_reading = kNone;
            m_read.push_back(std::move(frame));
            lock.unlock();
            m_onRead();
            lock.lock();
        }
    }

    Recording& m_recording;
    const std::function<void()> m_onRead;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::size_t> m_queue;                 // asked, not read yet
    std::size_t m_reading = kNone;                   // being read
    std::vector<Frame> m_read;                       // read, not taken yet
    std::vector<std::vector<std::uint16_t>> m_spare; // the room of frames taken or dropped
    bool m_stop = false;
    std::thread m_thread; // last: it starts once everything it uses is made
};

ReplayRun::ReplayRun(CVarnelDoc* document, Recording& recording, QObject* parent)
    : QObject(parent), m_document(document), m_recording(recording),
      m_clock(std::make_unique<VirtualTickClock>(recording.Stamps().front())), m_pairing(document) {
    m_reader = std::make_unique<FrameReader>(recording, [this] {
        QMetaObject::invokeMethod(this, &ReplayRun::Step, Qt::QueuedConnection);
    });
    m_pairing.UseLongLivedWorker();
    m_pairing.SetDrawResultImages(false);
    SetTickClock(m_clock.get());
    const std::int64_t startMs = recording.StartMs();
    const std::uint32_t first = recording.Stamps().front();
    // Seconds of the calendar, counted from the recording's wall-clock start.
    m_document->SetClock([startMs, first] {
        const std::int64_t ms = startMs + static_cast<std::uint32_t>(TickCount() - first);
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    });
    connect(&m_pairing, &FramePairing::resultHandled, this,
            [this] { QTimer::singleShot(0, this, &ReplayRun::Step); });
    connect(&m_pairing, &FramePairing::failed, this, [this](const QString& text) { Finish(text); });
    connect(&m_pairing, &FramePairing::trackingStopped, this,
            [this] { Finish(QStringLiteral("the tracking run stopped")); });
}

ReplayRun::~ReplayRun() {
    m_reader.reset();
    // A worker still running belongs to the pairing, which waits for it; after that nothing
    // reads this clock any more.
    m_pairing.End();
    m_document->SetClock([] { return QDateTime::currentSecsSinceEpoch(); });
    SetTickClock(nullptr);
}

void ReplayRun::ApplyParameters(const TrackingParameters& parameters) {
    ApplyTrackingParameters(*m_document, m_pairing, parameters);
}

bool ReplayRun::Run(QString& error) {
    QEventLoop loop;
    m_loop = &loop;
    m_running = true;
    m_next = 0;
    m_error.clear();
    m_pairing.Begin();
    QTimer::singleShot(0, this, &ReplayRun::Step);
    loop.exec();
    m_loop = nullptr;
    m_pairing.End();
    error = m_error;
    return m_error.isEmpty();
}

void ReplayRun::Stop() {
    m_stopping = true;
    if (m_running && !m_pairing.IsCalculating())
        QTimer::singleShot(0, this, &ReplayRun::Step);
}

std::uint32_t ReplayRun::DelayInUse() const {
    return static_cast<std::uint32_t>(std::max<std::int32_t>(m_pairing.CaptureDelayInUse(), 0));
}

std::size_t ReplayRun::FirstDue(std::size_t from, std::uint32_t firstTime,
                                std::uint32_t delay) const {
    const auto& stamps = m_recording.Stamps();
    std::size_t i = from;
    while (i < stamps.size() && stamps[i] - firstTime < delay)
        ++i;
    return i;
}

std::size_t ReplayRun::NextWanted() const {
    const CalcThreadData* held = m_pairing.HeldJob();
    if (m_pairing.PairState() != FramePairing::FirstHeld || !held)
        return m_next;
    // The pairing would drop every frame younger than the capture delay: they are not read.
    return FirstDue(m_next, held->FirstTime, DelayInUse());
}

void ReplayRun::ReadAhead() {
    // After the result the pairing waits for a first frame: the next one. Its second is due
    // after the delay as it stands; the result may change it.
    const std::size_t first = m_next;
    if (first >= m_recording.Count())
        return m_reader->Ask({});
    const std::size_t second = FirstDue(first + 1, m_recording.Stamps()[first], DelayInUse());
    if (second >= m_recording.Count())
        return m_reader->Ask({first});
    m_reader->Ask({first, second});
}

void ReplayRun::Step() {
    if (!m_running || m_pairing.IsCalculating())
        return;
    if (m_stopping)
        return Finish();
    const std::size_t total = m_recording.Count();
    while (m_running && !m_pairing.IsCalculating()) {
        const std::size_t index = NextWanted();
        if (index >= total)
            return Finish();
        Result loaded;
        switch (m_reader->Take(index, m_pixels, loaded)) {
        case FrameReader::Taken::Ready:
            break;
        case FrameReader::Taken::Pending:
            return; // the reader calls again once it is read
        case FrameReader::Taken::NotAsked:
            m_reader->Ask({index});
            return;
        }
        if (!loaded.ok)
            return Finish(loaded.message);
        const std::uint32_t stamp = m_recording.Stamps()[index];
        // The clock moves on to the frame's stamp (never back: equal stamps stay put).
        m_clock->WakeTime(stamp);
        m_next = index + 1;
        if (m_progress)
            m_progress(m_next, total);
        // The words go into the pair's record as they are: no frame is made of them.
        m_pairing.OnFrameWords(m_pixels, SourceFrame::kWidth, SourceFrame::kHeight, stamp);
    }
    if (m_running && m_pairing.IsCalculating())
        ReadAhead();
}

void ReplayRun::Finish(const QString& error) {
    if (!m_running)
        return;
    if (m_error.isEmpty())
        m_error = error;
    m_running = false;
    if (m_loop)
        m_loop->quit();
}
