#include "devices/SnapCamera.h"

#include "devices/PackedDib.h"
#include "framework/Ticks.h"

void SnapCamera::Open() {
    m_scene = std::make_unique<BorescopeScene>(ConnectedScene());
    m_clock = VideoClock();
}

void SnapCamera::Close() {
    m_scene.reset();
    m_picture.clear();
    m_snapped = false;
}

std::uint32_t SnapCamera::Snap(int width, int height) {
    m_width = width;
    m_height = height;
    m_scene->Capture(TickCount(), width, height, m_picture);
    m_snapped = true;
    return m_clock.NextFrame();
}

std::vector<std::uint8_t> SnapCamera::Readout(int colorSetting) const {
    if (!m_snapped)
        return {};
    return PackedDib::FromGrey(m_picture, m_width, m_height, colorSetting);
}
