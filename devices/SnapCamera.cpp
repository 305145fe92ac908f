#include "devices/SnapCamera.h"

#include "devices/PackedDib.h"
#include "framework/Ticks.h"

void SnapCamera::Close() {
    m_scene.reset();
    m_picture.clear();
    m_snapped = false;
}

std::chrono::steady_clock::time_point SnapCamera::Snap(int width, int height) {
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
