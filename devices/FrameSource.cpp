/*
 * Implements the frame sources and the card-side wrapper around them. MakeFrameSource picks a
 * camera, a recording or the synthetic scene from the settings. The camera source reopens a
 * vanished device on its next read, and the scene source renders pictures at the video pace.
 * SourceCamera sits between a card and any source: it opens the source on demand, treats a
 * correct-size frame from the last read as the signal, and logs each new failure reason once.
 * ScaleFrame resizes a 320 by 240 frame for cards with other output sizes.
 */
#include "devices/FrameSource.h"

#include "devices/Recording.h"
#include "devices/V4l2Camera.h"
#include "devices/VideoDeviceLayer.h"
#include "framework/Logger.h"
#include "framework/Ticks.h"

#include <QString>

#include <algorithm>
#include <thread>

namespace {

// A USB camera through Video4Linux. A camera that went away is looked for again at the next
// call, so one plugged back in during a run delivers again.
class CameraSource final : public FrameSource {
public:
    // A null layer falls back to the machine's own video devices.
    CameraSource(std::string device, std::shared_ptr<VideoDeviceLayer> layer)
        : m_device(std::move(device)),
          m_camera(layer ? std::move(layer) : SystemVideoDeviceLayer()) {}
    Result Open() override {
        Result opened = m_camera.Open(m_device);
        // Kept so that Error can still say why once Open's Result is gone.
        if (!opened.ok)
            m_error = opened.message.toStdString();
        return opened;
    }
    void Close() override { m_camera.Close(); }
    Read Next(SourceFrame& frame, int timeoutMs) override {
        // A camera that is not open is opened again here, which is how one plugged back in is
        // found; a failed open gives Lost with Open's message.
        if (!m_camera.IsOpen() && !Open().ok)
            return Read::Lost;
        const Read read = m_camera.Next(frame, timeoutMs);
        if (read == Read::Lost)
            m_error = m_device + " stopped delivering pictures";
        return read;
    }
    std::string Error() const override { return m_error; }

private:
    std::string m_device;
    V4l2Camera m_camera;
    std::string m_error;
};
} // namespace

FrameSource::Read FrameSource::Snapshot(SourceFrame& frame, int timeoutMs,
                                        std::uint32_t& frameEnd) {
    // A source that cannot place a snap within its frame ends the frame at the tick the frame
    // arrived, so the card's wait after the snap ends at once.
    const Read read = Next(frame, timeoutMs);
    frameEnd = TickCount();
    return read;
}

const char* FrameSourceKindName(FrameSourceSettings::Kind kind) {
    switch (kind) {
    case FrameSourceSettings::Kind::Camera:
        return "camera";
    case FrameSourceSettings::Kind::Recording:
        return "recording";
    case FrameSourceSettings::Kind::Scene:
        // Scene breaks out of the switch, so any value outside the listed cases also names
        // "scene".
        break;
    }
    return "scene";
}

FrameSourceSettings::Kind FrameSourceKindFromName(const std::string& name, bool* known) {
    using Kind = FrameSourceSettings::Kind;
    // Compares against the names themselves, so the two functions cannot disagree; an unknown word
    // sets *known to false and reads as Scene.
    for (const Kind kind : {Kind::Scene, Kind::Camera, Kind::Recording})
        if (name == FrameSourceKindName(kind)) {
            if (known)
                *known = true;
            return kind;
        }
    if (known)
        *known = false;
    return Kind::Scene;
}

std::unique_ptr<FrameSource> MakeFrameSource(const FrameSourceSettings& settings,
                                             const SceneSettings& scene,
                                             std::shared_ptr<VideoDeviceLayer> layer) {
    switch (settings.kind) {
    case FrameSourceSettings::Kind::Camera:
        return std::make_unique<CameraSource>(settings.device, std::move(layer));
    case FrameSourceSettings::Kind::Recording:
        // RecordingPath prefers the folder over the file.
        return std::make_unique<RecordingPlayer>(settings.RecordingPath(), settings.loop);
    case FrameSourceSettings::Kind::Scene:
        break;
    }
    return std::make_unique<SceneSource>(scene);
}

Result SceneSource::Open() {
    // A new scene on each Open restarts its time and its particles, and a new clock restarts the
    // frame pace.
    m_scene = std::make_unique<BorescopeScene>(m_settings);
    m_clock = VideoClock();
    return Result::Success();
}

std::string SceneSource::Error() const {
    if (!m_scene)
        return "the synthetic scene is not open";
    return m_settings.signalPresent ? std::string()
                                    : "the synthetic scene shows no picture (no signal)";
}

FrameSource::Read SceneSource::Picture(SourceFrame& frame) {
    if (!m_scene || !m_settings.signalPresent)
        return Read::Lost;
    m_scene->Capture(TickCount(), SourceFrame::kWidth, SourceFrame::kHeight, m_grey);
    frame.pixels.resize(m_grey.size());
    std::transform(m_grey.begin(), m_grey.end(), frame.pixels.begin(), [](std::uint8_t grey) {
        // The 8-bit grey keeps its top 5 bits in all three channels: grey 200 gives 25, and the
        // word 25 << 10 | 25 << 5 | 25 = 26425.
        const auto level = static_cast<std::uint16_t>(grey >> 3);
        return static_cast<std::uint16_t>(level << 10 | level << 5 | level);
    });
    frame.stampMs = TickCount();
    return Read::Frame;
}

FrameSource::Read SceneSource::Next(SourceFrame& frame, int timeoutMs) {
    if (!m_scene || !m_settings.signalPresent)
        return Read::Lost;
    // The next frame of the video pace, if it comes in time.
    const std::uint32_t now = TickCount();
    const std::uint32_t due = m_clock.NextFrame();
    const auto wait = static_cast<std::uint32_t>(std::max(timeoutMs, 0));
    // Unsigned subtraction keeps the test right across a tick wrap, and a negative timeout counts
    // as 0. With now at 1000, due at 1020 and a 10 ms timeout, it sleeps to 1010 and returns
    // Timeout, never overrunning the timeout.
    if (due - now > wait) {
        std::this_thread::sleep_until(TickWakeTime(now + wait));
        return Read::Timeout;
    }
    // Sleeping to the boundary spaces the frames 33 or 34 ticks apart.
    std::this_thread::sleep_until(TickWakeTime(due));
    return Picture(frame);
}

FrameSource::Read SceneSource::Snapshot(SourceFrame& frame, int /*timeoutMs*/,
                                        std::uint32_t& frameEnd) {
    // The snap is rendered at once, ignoring the timeout; frameEnd is the next frame boundary.
    const Read read = Picture(frame);
    frameEnd = m_clock.NextFrame();
    return read;
}

std::vector<std::uint16_t> ScaleFrame(const std::vector<std::uint16_t>& pixels, int width,
                                      int height) {
    // At the native size, the frame is returned as a copy.
    if (width == SourceFrame::kWidth && height == SourceFrame::kHeight)
        return pixels;
    // Negative sizes give an empty picture.
    std::vector<std::uint16_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0));
    for (int y = 0; y < height; ++y) {
        // Nearest pixel by integer scaling: at 640 wide, x = 5 takes column 5 * 320 / 640 = 2.
        const int sy = y * SourceFrame::kHeight / height;
        for (int x = 0; x < width; ++x) {
            const int sx = x * SourceFrame::kWidth / width;
            out[std::size_t(y) * width + x] = pixels[std::size_t(sy) * SourceFrame::kWidth + sx];
        }
    }
    return out;
}

SourceCamera::SourceCamera(std::shared_ptr<FrameSource> source) : m_source(std::move(source)) {}

SourceCamera::~SourceCamera() {
    Close();
}

void SourceCamera::Open() {
    Opened(m_source->Open());
}

void SourceCamera::Opened(const Result& opened) {
    // A source that opened counts as having a signal until a read says otherwise.
    m_opened = m_signal = opened.ok;
    if (!m_opened)
        Report(opened.message.toStdString());
}

void SourceCamera::Close() {
    m_source->Close();
    m_opened = m_signal = false;
}

bool SourceCamera::SignalPresent() {
    // Without a signal, it tries a short Take, which also reopens an unopened source through
    // Ready.
    if (!m_signal) {
        SourceFrame frame;
        Take(frame, kSignalLookMs);
    }
    return m_signal;
}

bool SourceCamera::Ready() {
    if (!m_opened)
        Open();
    return m_opened;
}

bool SourceCamera::Take(SourceFrame& frame, int timeoutMs) {
    // The source is read only once it is open; Note then decides the signal from its answer.
    return Ready() && Note(m_source->Next(frame, timeoutMs), frame, timeoutMs);
}

bool SourceCamera::TakeSnapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd) {
    return Ready() && Note(m_source->Snapshot(frame, timeoutMs, frameEnd), frame, timeoutMs);
}

bool SourceCamera::Note(FrameSource::Read read, const SourceFrame& frame, int timeoutMs) {
    m_signal = read == FrameSource::Read::Frame;
    // A frame of the wrong size counts as no signal and is tested first, so it is reported under
    // that reason.
    if (m_signal &&
        frame.pixels.size() != std::size_t(SourceFrame::kWidth) * SourceFrame::kHeight) {
        m_signal = false;
        Report("a frame of the wrong size");
    } else if (read == FrameSource::Read::Lost) {
        Report(m_source->Error());
    } else if (read == FrameSource::Read::Timeout) {
        Report("no picture within " + std::to_string(timeoutMs) + " ms");
    } else {
        // A good frame clears the last reason, so the same failure after a recovery is logged
        // again.
        m_reported.clear();
    }
    return m_signal;
}

void SourceCamera::Report(const std::string& error) {
    // Only a reason different from the last one reaches the log, so a failure repeated on every
    // read is logged once.
    if (error == m_reported)
        return;
    m_reported = error;
    LogReport("FrameSource", CLogger::Warn, QString::fromStdString(error));
}
