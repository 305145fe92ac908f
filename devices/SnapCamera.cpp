#include "devices/SnapCamera.h"

#include "devices/PackedDib.h"
#include "framework/Ticks.h"

void SnapCamera::Open() {
    // A re-initialised library still reads out the picture it snapped last.
    m_scene.reset();
    m_source.reset();
    if (auto source = MakeFrameSource(ConnectedSource())) {
        m_source = std::make_unique<SourceCamera>(std::move(source));
        m_source->Open();
    } else {
        m_scene = std::make_unique<BorescopeScene>(ConnectedScene());
    }
    m_clock = VideoClock();
}

void SnapCamera::Close() {
    m_scene.reset();
    m_source.reset();
    m_picture.clear();
    m_colours.clear();
    m_snapped = false;
}

std::optional<std::uint32_t> SnapCamera::Snap(int width, int height) {
    m_width = width;
    m_height = height;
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
