#include "devices/FrameSource.h"

#include "devices/Recording.h"
#include "devices/V4l2Camera.h"
#include "framework/Logger.h"
#include "framework/Ticks.h"

#include <QString>

#include <mutex>

namespace {
std::mutex g_connectedLock;
FrameSourceSettings g_connected;

// A USB camera through Video4Linux. A camera that went away is looked for again at the next
// call, so one plugged back in during a run delivers again.
class CameraSource final : public FrameSource {
public:
    explicit CameraSource(std::string device) : m_device(std::move(device)) {}
    bool Open(std::string& error) override {
        if (!m_camera.Open(m_device, error)) {
            m_error = error;
            return false;
        }
        return true;
    }
    void Close() override { m_camera.Close(); }
    Read Next(SourceFrame& frame, int timeoutMs) override {
        if (!m_camera.IsOpen() && !Open(m_error))
            return Read::Lost;
        CameraFrame picture;
        switch (m_camera.Next(picture, timeoutMs)) {
        case V4l2Camera::Read::Frame:
            frame.pixels = std::move(picture.pixels);
            frame.stampMs = picture.stampMs;
            return Read::Frame;
        case V4l2Camera::Read::Timeout:
            return Read::Timeout;
        case V4l2Camera::Read::Lost:
            break;
        }
        m_error = m_device + " stopped delivering pictures";
        return Read::Lost;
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
        break;
    }
    return "scene";
}

FrameSourceSettings::Kind FrameSourceKindFromName(const std::string& name, bool* known) {
    using Kind = FrameSourceSettings::Kind;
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

std::unique_ptr<FrameSource> MakeFrameSource(const FrameSourceSettings& settings) {
    switch (settings.kind) {
    case FrameSourceSettings::Kind::Camera:
        return std::make_unique<CameraSource>(settings.device);
    case FrameSourceSettings::Kind::Recording:
        return std::make_unique<RecordingPlayer>(settings.RecordingPath(), settings.loop);
    case FrameSourceSettings::Kind::Scene:
        break;
    }
    return nullptr;
}

void SetConnectedSource(const FrameSourceSettings& settings) {
    std::lock_guard guard(g_connectedLock);
    g_connected = settings;
}

FrameSourceSettings ConnectedSource() {
    std::lock_guard guard(g_connectedLock);
    return g_connected;
}

std::vector<std::uint16_t> ScaleFrame(const std::vector<std::uint16_t>& pixels, int width,
                                      int height) {
    if (width == SourceFrame::kWidth && height == SourceFrame::kHeight)
        return pixels;
    std::vector<std::uint16_t> out(std::size_t(std::max(width, 0)) * std::max(height, 0));
    for (int y = 0; y < height; ++y) {
        const int sy = y * SourceFrame::kHeight / height;
        for (int x = 0; x < width; ++x) {
            const int sx = x * SourceFrame::kWidth / width;
            out[std::size_t(y) * width + x] = pixels[std::size_t(sy) * SourceFrame::kWidth + sx];
        }
    }
    return out;
}

SourceCamera::SourceCamera(std::unique_ptr<FrameSource> source) : m_source(std::move(source)) {}

SourceCamera::~SourceCamera() {
    Close();
}

void SourceCamera::Open() {
    std::string error;
    m_opened = m_source->Open(error);
    m_signal = m_opened;
    if (!m_opened)
        Report(error);
}

void SourceCamera::Close() {
    m_source->Close();
    m_opened = m_signal = false;
}

bool SourceCamera::SignalPresent() {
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
    return Ready() && Note(m_source->Next(frame, timeoutMs), frame, timeoutMs);
}

bool SourceCamera::TakeSnapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd) {
    return Ready() && Note(m_source->Snapshot(frame, timeoutMs, frameEnd), frame, timeoutMs);
}

bool SourceCamera::Note(FrameSource::Read read, const SourceFrame& frame, int timeoutMs) {
    m_signal = read == FrameSource::Read::Frame;
    if (m_signal &&
        frame.pixels.size() != std::size_t(SourceFrame::kWidth) * SourceFrame::kHeight) {
        m_signal = false;
        Report("a frame of the wrong size");
    } else if (read == FrameSource::Read::Lost) {
        Report(m_source->Error());
    } else if (read == FrameSource::Read::Timeout) {
        Report("no picture within " + std::to_string(timeoutMs) + " ms");
    } else {
        m_reported.clear();
    }
    return m_signal;
}

void SourceCamera::Report(const std::string& error) {
    if (error == m_reported)
        return;
    m_reported = error;
    LogReport("FrameSource", CLogger::Warn, QString::fromStdString(error));
}
