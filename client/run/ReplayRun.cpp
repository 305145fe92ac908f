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

ReplayRun::ReplayRun(CVarnelDoc* document, Recording& recording, QObject* parent)
    : QObject(parent), m_document(document), m_recording(recording),
      m_clock(std::make_unique<VirtualTickClock>(recording.Stamps().front())), m_pairing(document) {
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

std::size_t ReplayRun::NextWanted() const {
    const auto& stamps = m_recording.Stamps();
    const CalcThreadData* held = m_pairing.HeldJob();
    if (m_pairing.PairState() != FramePairing::FirstHeld || !held)
        return m_next;
    // The pairing would drop every frame younger than the capture delay: they are not read.
    const auto delay =
        static_cast<std::uint32_t>(std::max<std::int32_t>(m_pairing.CaptureDelayInUse(), 0));
    std::size_t i = m_next;
    while (i < stamps.size() && stamps[i] - held->FirstTime < delay)
        ++i;
    return i;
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
        if (const Result loaded = m_recording.Load(index, m_pixels); !loaded.ok)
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
