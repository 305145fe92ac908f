#include "devices/SnapCamera.h"

#include "devices/PackedDib.h"
#include "framework/Ticks.h"

void SnapCamera::Connect(std::shared_ptr<FrameSource> source) {
    const bool open = m_open;
    if (open)
        Close();
    m_connected = std::move(source);
    if (open)
        Open();
}

void SnapCamera::Open() {
    // A re-initialised library still reads out the picture it snapped last.
    Detach();
    m_open = true;
    m_clock = VideoClock();
    if (!m_connected)
        return;
    const Result opened = m_connected->Open();
    if (opened.ok && m_connected->Scene()) {
        m_scene = m_connected->Scene();
        return;
    }
    // Any other source is watched for its signal, opened again as long as it fails.
    m_source = std::make_unique<SourceCamera>(m_connected);
    m_source->Opened(opened);
}

void SnapCamera::Detach() {
    if (m_source)
        m_source.reset(); // closes the source
    else if (m_scene && m_connected)
        m_connected->Close();
    m_scene = nullptr;
}

void SnapCamera::Close() {
    Detach();
    m_open = false;
    m_picture.clear();
    m_colours.clear();
    m_snapped = false;
}

std::optional<std::uint32_t> SnapCamera::Snap(int width, int height) {
    m_width = width;
    m_height = height;
    if (!m_scene && !m_source)
        return std::nullopt; // nothing wired to the input
    if (m_source) {
        // The picture of this moment, as with the scene; the source says when it shows
        // the next one.
        SourceFrame frame;
        std::uint32_t frameEnd = 0;
        m_snapped = m_source->TakeSnapshot(frame, kSourceTimeoutMs, frameEnd);
        if (!m_snapped)
            return std::nullopt;
        m_colours = ScaleFrame(frame.pixels, width, height);
        return frameEnd;
    }
    m_scene->Capture(TickCount(), width, height, m_picture);
    m_snapped = true;
    return m_clock.NextFrame();
}

std::vector<std::uint8_t> SnapCamera::Readout(int colorSetting) const {
    if (!m_snapped)
        return {};
    if (m_source)
        return PackedDib::FromRgb555(m_colours, m_width, m_height, colorSetting);
    return PackedDib::FromGrey(m_picture, m_width, m_height, colorSetting);
}
