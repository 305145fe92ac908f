#pragma once

#include "tracking/Particle.h"

// The crop rectangle as the user sees and drags it over the result image: a rectangle in the
// view's client coordinates with eight 8-pixel handles outside it. A press on the rectangle
// moves it, a press on a handle moves that corner or side, a press elsewhere inside the old
// crop area draws a new rectangle. When the button is released the corners are ordered and
// the rectangle is held to the displayed picture; the crop rectangle is the same rectangle in
// frame coordinates. Plain logic: the view feeds it the mouse and draws it.
class CropTracker {
public:
    // Where the result image is shown in the view; the crop rectangle's origin.
    static constexpr TrackRect kDisplayRect{20, 10, 340, 250};
    static constexpr int kHandleSize = 8;

    // What a point hits: a handle (corners clockwise from the top left, then the sides top,
    // right, bottom, left), the rectangle itself, or nothing.
    enum Hit : int {
        Nothing = -1,
        TopLeft = 0,
        TopRight,
        BottomRight,
        BottomLeft,
        Top,
        Right,
        Bottom,
        Left,
        Inside
    };

    const TrackRect& Rect() const { return m_rect; }
    // The rectangle in frame coordinates (0 to 320, 0 to 240).
    TrackRect CropRect() const;
    // The handle's square in client coordinates (right and bottom exclusive).
    TrackRect HandleRect(int handle) const;
    Hit HitTest(int x, int y) const;

    // A left-button press at (x, y). An edit starts when the point hits the tracker or lies
    // inside `storedCrop` taken as it is, in frame coordinates. True when an edit started.
    bool Press(int x, int y, const TrackRect& storedCrop);
    void Drag(int x, int y);
    // Ends the edit at (x, y). A new rectangle drawn without extent is dropped and the old
    // one stays. True when an edit was going on (the crop rectangle is to be taken anew).
    bool Release(int x, int y);
    bool IsEditing() const { return m_mode != Mode::Idle; }

    // Corners ordered, then every side held inside the display rectangle.
    static TrackRect Normalized(const TrackRect& r);
    static TrackRect Clamped(const TrackRect& r);

private:
    enum class Mode { Idle, RubberBand, Move, Resize };

    TrackRect m_rect = kDisplayRect;
    TrackRect m_start;
    Mode m_mode = Mode::Idle;
    Hit m_handle = Nothing;
    int m_pressX = 0;
    int m_pressY = 0;
};
