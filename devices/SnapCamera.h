#pragma once

#include "devices/BorescopeScene.h"
#include "devices/FrameSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The camera side of a snapping card library: a snap takes the picture at that moment (of
// the synthetic scene, or the next frame of another source), and the card needs the rest of
// the video frame before the next one. The source is the one the card connected, as a camera
// is wired to a card's input; without one there is no signal. Not locked: the library that
// owns it serialises its calls.
class SnapCamera {
public:
    // Wires a source to the input: an open camera changes over to it at once, and every Open
    // opens it again.
    void Connect(std::shared_ptr<FrameSource> source);
    // (Re)opens on the source wired to it; the camera's frames count from here.
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    // A source without a signal is looked at again (see SourceCamera::SignalPresent).
    bool SignalPresent() {
        return m_source ? m_source->SignalPresent() : m_scene && m_scene->Settings().signalPresent;
    }
    bool HasPicture() const { return m_snapped; }
    void Forget() { m_snapped = false; }

    // Takes the picture of the given size; returns the tick at which the card's video frame
    // ends, which the caller waits for after releasing its own lock. Nothing when a source
    // gave no picture in time: the card has no signal then.
    std::optional<std::uint32_t> Snap(int width, int height);
    // The last picture as a packed bitmap in the colour setting; empty when it has none.
    std::vector<std::uint8_t> Readout(int colorSetting) const;

private:
    // Lets go of the source's picture (closing the source).
    void Detach();

    std::shared_ptr<FrameSource> m_connected;
    bool m_open = false;
    BorescopeScene* m_scene = nullptr; // the source's scene, while open
    std::unique_ptr<SourceCamera> m_source;
    VideoClock m_clock;
    std::vector<std::uint8_t> m_picture;  // grey levels of the scene
    std::vector<std::uint16_t> m_colours; // 5-5-5 pixels of a source
    int m_width = 0, m_height = 0;
    bool m_snapped = false;
};
