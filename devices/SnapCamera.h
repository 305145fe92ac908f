#pragma once

#include "devices/BorescopeScene.h"

#include <cstdint>
#include <memory>
#include <vector>

// The camera side of a snapping card library: a snap takes the scene's picture at that
// moment, and the card needs the rest of the video frame before the next one. Not locked:
// the library that owns it serialises its calls.
class SnapCamera {
public:
    // (Re)opens on the scene connected now; the camera's frames count from here.
    void Open();
    void Close();
    bool IsOpen() const { return m_scene != nullptr; }
    bool SignalPresent() const { return m_scene && m_scene->Settings().signalPresent; }
    bool HasPicture() const { return m_snapped; }
    void Forget() { m_snapped = false; }

    // Takes the picture of the given size; returns the tick at which the card's video frame
    // ends, which the caller waits for after releasing its own lock.
    std::uint32_t Snap(int width, int height);
    // The last picture as a packed bitmap in the colour setting; empty when it has none.
    std::vector<std::uint8_t> Readout(int colorSetting) const;

private:
    std::unique_ptr<BorescopeScene> m_scene;
    VideoClock m_clock;
    std::vector<std::uint8_t> m_picture;
    int m_width = 0, m_height = 0;
    bool m_snapped = false;
};
