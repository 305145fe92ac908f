#include "run/FramePairing.h"

#include "run/CaptureDelay.h"

#include "document/DataPoint.h"
#include "document/VarnelDoc.h"
#include "framework/Logger.h"
#include "tracking/CalcThread.h"
#include "tracking/Calculation.h"

#include <QDateTime>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

const char* const kSource = "FramePairing";

// What a new record holds, made once: a record made ready for another pair is assigned it,
// which keeps the room of its buffers.
const CalcThreadData& BlankJob() {
    static const CalcThreadData blank;
    return blank;
}

// The pixel words of a 16-bit frame into `words`, in the room it has.
void CopyPixelWords(const VidFrame& frame, std::vector<std::uint16_t>& words) {
    const auto bytes = frame.PixelBytes();
    words.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// Rows top-down into a frame's order, bottom-up.
void CopyRowsBottomUp(std::span<const std::uint16_t> topDown, int width, int height,
                      std::vector<std::uint16_t>& words) {
    const auto w = static_cast<std::size_t>(width);
    words.resize(w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(topDown.data() + static_cast<std::size_t>(y) * w, w,
                    words.data() + static_cast<std::size_t>(height - 1 - y) * w);
}

} // namespace

FramePairing::FramePairing(CVarnelDoc* document, QObject* parent)
    : QObject(parent), m_document(document) {}

// A running worker is a child of this object: its destructor waits for the thread, and a
// result it has not delivered yet goes with it.
FramePairing::~FramePairing() = default;

void FramePairing::SetParameters(const TrackingParameters& parameters) {
    m_parameters = parameters;
    m_delay = parameters.FrameDelay;
}

void FramePairing::Begin() {
    m_active = true;
    m_readingSeen = false;
    // A new run may look at another flow: the delay starts again from the configured one.
    m_delay = m_parameters.FrameDelay;
    if (AutoDelay())
        emit captureDelay(m_delay);
    // A worker still running from before keeps its pair: its result ends it as usual, and
    // the next pair starts after that.
    if (m_calculating)
        return;
    if (m_job)
        m_spare = std::move(m_job);
    m_header.clear();
    m_state = WaitingForFirst;
}

void FramePairing::End() {
    m_active = false;
}

// A grabbed frame goes to the pairing's thread as a queued call, in the order the frames
// come. The call owns the frame, so a frame whose call never runs (the pairing is gone) is
// freed with it.
void FramePairing::PostFrame(FrameHandle frame, std::uint32_t stamp) {
    auto carried = std::make_shared<FrameHandle>(std::move(frame));
    QMetaObject::invokeMethod(
        this, [this, carried, stamp] { OnFrame(std::move(*carried), stamp); },
        Qt::QueuedConnection);
}

bool FramePairing::Usable(const VidFrame& frame) {
    if (frame.BitsPerPixel() == 16 && !frame.PixelBytes().empty()) {
        m_unusableLogged = false;
        return true;
    }
    if (!m_unusableLogged)
        LogReport(kSource, CLogger::Warn,
                  QStringLiteral("Frames of %1 x %2 pixels at %3 bits dropped: the tracking run "
                                 "needs 16-bit frames")
                      .arg(frame.Width())
                      .arg(frame.Height())
                      .arg(frame.BitsPerPixel()));
    m_unusableLogged = true;
    return false;
}

void FramePairing::OnFrame(FrameHandle frame, std::uint32_t stamp) {
    // Frames that come while tracking is off or while a worker runs are freed here, unused.
    if (!m_active)
        return;
    switch (m_state) {
    case WaitingForFirst:
        TakeFirstFrame(std::move(frame), stamp);
        break;
    case FirstHeld:
        TakeSecondFrame(std::move(frame), stamp);
        break;
    case Calculating:
        break;
    }
}

std::unique_ptr<CalcThreadData> FramePairing::NewJob() {
    if (!m_spare)
        return std::make_unique<CalcThreadData>();
    std::unique_ptr<CalcThreadData> job = std::move(m_spare);
    *job = BlankJob();
    return job;
}

bool FramePairing::Due(std::uint32_t stamp) const {
    // Compared by the difference of the ticks, so a pair across the wrap of the tick
    // counter is as far apart as its frames really are. A negative delay counts as none.
    const auto delay = static_cast<std::uint32_t>(std::max<std::int32_t>(0, m_delay));
    return static_cast<std::uint32_t>(stamp - m_job->FirstTime) >= delay;
}

void FramePairing::OnFrameWords(std::span<const std::uint16_t> topDown, int width, int height,
                                std::uint32_t stamp) {
    if (!m_active || m_state == Calculating)
        return;
    if (m_state == FirstHeld && !m_job) {
        emit failed(QStringLiteral("Failed To Access Thread Data Buffer !"));
        emit trackingStopped();
        return;
    }
    if (m_state == FirstHeld && !Due(stamp))
        return; // too early
    const bool usable =
        width > 0 && height > 0 &&
        topDown.size() / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
    if (!usable) {
        if (!m_unusableLogged)
            LogReport(kSource, CLogger::Warn,
                      QStringLiteral("A frame of %1 words for %2 x %3 pixels dropped")
                          .arg(topDown.size())
                          .arg(width)
                          .arg(height));
        m_unusableLogged = true;
        return;
    }
    m_unusableLogged = false;
    if (m_state == WaitingForFirst) {
        std::unique_ptr<CalcThreadData> job;
        if (!Allocate(Step::JobRecord, "Failed To Allocate Thread Data Buffer !",
                      [&] { job = NewJob(); })) {
            emit trackingStopped();
            return;
        }
        if (!Allocate(Step::FirstPixels, "Memory Allocation Error - VideoBuffer 1 !",
                      [&] { CopyRowsBottomUp(topDown, width, height, job->FirstFrame); })) {
            m_spare = std::move(job);
            return;
        }
        job->BitmapWidth = width;
        job->BitmapHeight = height;
        job->FirstTime = stamp;
        m_job = std::move(job);
        m_header.clear();
        m_state = FirstHeld;
        return;
    }
    if (!Allocate(Step::SecondPixels, "Memory Allocation Error - VideoBuffer 2 !",
                  [&] { CopyRowsBottomUp(topDown, width, height, m_job->SecondFrame); }))
        return;
    m_job->PixelBytes = static_cast<std::uint32_t>(m_job->SecondFrame.size() * 2);
    m_job->SecondTime = stamp;
    FillInputs(*m_job);
    StartWorker();
}

void FramePairing::TakeFirstFrame(FrameHandle frame, std::uint32_t stamp) {
    if (!frame) {
        emit failed(QStringLiteral("Unable To Lock Memory !"));
        return;
    }
    if (!Usable(*frame))
        return;
    // A compass that has just been switched on sends its first heading after a while; until
    // then there is no direction to measure, and the frames wait.
    if (!m_readingSeen && m_document->AzimuthNeedsReading()) {
        if (m_document->GetTrueAzimuth() < 0.0)
            return;
        m_readingSeen = true;
    }
    std::unique_ptr<CalcThreadData> job;
    if (!Allocate(Step::JobRecord, "Failed To Allocate Thread Data Buffer !",
                  [&] { job = NewJob(); })) {
        emit trackingStopped();
        return;
    }
    std::vector<std::uint8_t> header;
    if (!Allocate(Step::Header, "Memory Allocation Error - BITMAPINFO !", [&] {
            const auto head = frame->HeaderBytes();
            const auto colors = frame->ColorBytes();
            header.reserve(head.size() + colors.size());
            header.insert(header.end(), head.begin(), head.end());
            header.insert(header.end(), colors.begin(), colors.end());
        }))
        return;
    if (!Allocate(Step::FirstPixels, "Memory Allocation Error - VideoBuffer 1 !",
                  [&] { CopyPixelWords(*frame, job->FirstFrame); }))
        return;
    job->BitmapWidth = frame->Width();
    job->BitmapHeight = frame->Height();
    job->FirstTime = stamp;
    m_job = std::move(job);
    m_header = std::move(header);
    m_state = FirstHeld;
    // The frame itself is freed on leaving: the pair keeps copies.
}

void FramePairing::TakeSecondFrame(FrameHandle frame, std::uint32_t stamp) {
    if (!m_job) {
        emit failed(QStringLiteral("Failed To Access Thread Data Buffer !"));
        emit trackingStopped();
        return;
    }
    if (!Due(stamp))
        return; // too early
    if (!frame) {
        emit failed(QStringLiteral("Unable To Lock Memory !"));
        return;
    }
    if (!Usable(*frame))
        return;
    if (!Allocate(Step::SecondPixels, "Memory Allocation Error - VideoBuffer 2 !",
                  [&] { CopyPixelWords(*frame, m_job->SecondFrame); }))
        return;
    m_job->PixelBytes = static_cast<std::uint32_t>(frame->PixelBytes().size());
    m_job->SecondTime = stamp;
    FillInputs(*m_job);
    frame.reset();
    StartWorker();
}

void FramePairing::FillInputs(CalcThreadData& job) {
    FillJob(job, m_parameters.ForJob());
    // No compass reading (a negative azimuth) measures against the picture's top; where the
    // azimuth comes from a compass, such a result is no direction and is not logged.
    const double azimuth = m_document->GetTrueAzimuth();
    job.Azimuth = std::max(0.0, azimuth);
    m_withoutReading = azimuth < 0.0 && m_document->AzimuthNeedsReading();
    job.CropRect = m_crop;
    job.AlphaColor = m_document->AlphaColor();
    job.BetaColor = m_document->BetaColor();
    job.Marker = m_pendingMarker;
    m_pendingMarker = 0;
    job.DrawResultImage = m_drawResultImages;
}

bool FramePairing::StartTestCalculation(std::uint32_t now) {
    if (m_calculating)
        return false;
    std::unique_ptr<CalcThreadData> job;
    if (!Allocate(Step::JobRecord, "Failed To Allocate Thread Data Buffer !", [&] {
            job = std::make_unique<CalcThreadData>();
            LoadTestPictures(*job, now);
        }))
        return false;
    FillInputs(*job);
    // The marker goes with the next logged point, not with a check.
    m_pendingMarker = job->Marker;
    job->Marker = 0;
    m_job = std::move(job);
    m_header.clear();
    // Frames that come meanwhile wait for the result, as during any pair's calculation; a
    // worker that cannot be made leaves the job to be replaced by the next first frame.
    m_state = WaitingForFirst;
    StartWorker();
    m_testRunning = m_calculating;
    return m_calculating;
}

void FramePairing::UseLongLivedWorker() {
    if (!m_loop)
        m_loop = new CCalcLoop(
            [this](std::unique_ptr<CalcThreadData> job) { OnResult(std::move(job)); }, this);
}

void FramePairing::StartWorker() {
    try {
        const bool fails = Fails(Step::Worker);
        if (!fails && m_loop) {
            if (m_loop->Submit(m_job)) {
                m_calculating = true;
                m_state = Calculating;
                return;
            }
        } else if (!fails) {
            auto* worker = new CCalcThread(
                std::move(m_job),
                [this](std::unique_ptr<CalcThreadData> job) { OnResult(std::move(job)); }, this);
            if (worker->Start()) {
                m_worker = worker;
                m_calculating = true;
                m_state = Calculating;
                return;
            }
            m_job = worker->TakeJob();
            delete worker;
        }
    } catch (const std::bad_alloc&) {
        // m_job is still ours: the worker takes it only once it exists.
    }
    // The pair stays held and the next frame that is due tries again; its marker waits for
    // that job rather than being lost.
    if (m_job && m_pendingMarker == 0)
        m_pendingMarker = m_job->Marker;
    emit failed(QStringLiteral("Memory Allocation Error - CalcThread !"));
}

bool FramePairing::FollowFlow(const CalcThreadData& job) {
    if (!AutoDelay())
        return false;
    const CaptureDelay::PairOutcome pair{
        job.Matches,
        std::hypot(job.MeanDx, job.MeanDy),
        CaptureDelay::MeanDiameter(job.AlphaParticles, job.BetaParticles),
        double(std::uint32_t(job.SecondTime - job.FirstTime)),
        job.Method == MeasureMethod::Correlation,
        job.PeakRatio};
    const std::int32_t next =
        CaptureDelay::Next(m_delay, pair, {m_parameters.FrameDelay, m_parameters.MaxDelay});
    if (next != m_delay)
        LogReport(kSource, CLogger::Debug,
                  pair.correlation
                      ? QStringLiteral("Capture delay %1 ms (shift %2 px, peak ratio %3)")
                            .arg(next)
                            .arg(pair.shiftPixels, 0, 'f', 2)
                            .arg(pair.peakRatio, 0, 'f', 1)
                      : QStringLiteral("Capture delay %1 ms (shift %2 px, particles %3 px)")
                            .arg(next)
                            .arg(pair.shiftPixels, 0, 'f', 1)
                            .arg(pair.diameterPixels, 0, 'f', 1));
    m_delay = next;
    return CaptureDelay::BelowResolution(pair);
}

void FramePairing::OnResult(std::unique_ptr<CalcThreadData> job) {
    m_calculating = false;
    MeasurementResult result;
    result.velocity = job->Velocity;
    result.direction = job->Direction;
    result.alphaCount = job->AlphaCount;
    result.betaCount = job->BetaCount;
    result.matchCount = job->Matches;
    result.auxCount = job->AuxCount;
    result.marker = static_cast<std::uint8_t>(job->Marker);
    // The delay follows every pair; a pair the calculation could not resolve is marked too.
    const bool slow = FollowFlow(*job);
    result.belowResolution = slow || job->Verdict != PairVerdict::Resolved;
    result.otherTone = job->OtherToneFits;
    if (job->Verdict != PairVerdict::Resolved)
        LogReport(kSource, CLogger::Info,
                  job->Method == MeasureMethod::Correlation
                      ? QStringLiteral("Pair below resolution: %1 (peak ratio %2, %3 of %4 "
                                       "windows agreeing)")
                            .arg(QLatin1String(VerdictName(job->Verdict)))
                            .arg(job->PeakRatio, 0, 'f', 2)
                            .arg(job->Matches)
                            .arg(job->Windows)
                      : QStringLiteral("Pair below resolution: %1 (match ratio %2, %3 matches of "
                                       "%4 and %5 particles)")
                            .arg(QLatin1String(VerdictName(job->Verdict)))
                            .arg(job->MatchRatio, 0, 'f', 2)
                            .arg(job->Matches)
                            .arg(job->AlphaCount)
                            .arg(job->BetaCount));
    int logged = 0;
    if (std::exchange(m_testRunning, false)) {
        CDataPoint point;
        point.time = QDateTime::currentSecsSinceEpoch();
        point.direction = result.direction;
        point.velocity = result.velocity;
        point.alphaCount = result.alphaCount;
        point.betaCount = result.betaCount;
        point.particleCount = result.matchCount;
        point.auxCount = result.auxCount;
        point.belowResolution = result.belowResolution;
        point.otherTone = result.otherTone;
        emit testResult(point);
    } else {
        if (m_document->AzimuthNeedsReading())
            m_document->NoteCompassReading(!m_withoutReading);
        if (!m_withoutReading)
            logged = m_document->AppendMeasurement(result);
    }
    m_withoutReading = false;
    emit resultHandled(*job, logged);
    if (AutoDelay())
        emit captureDelay(m_delay);
    m_spare = std::move(job);
    m_header.clear();
    // The worker's thread has ended; its object goes once its event handler has returned.
    if (m_worker)
        m_worker->deleteLater();
    m_worker = nullptr;
    m_state = WaitingForFirst;
}
