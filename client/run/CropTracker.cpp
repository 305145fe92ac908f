/*
 * Follows the crop rectangle through a press, drags and a release in the view's client
 * coordinates. Press saves the starting rectangle and press point and chooses rubber band, move or
 * resize from what was hit. Each Drag rebuilds the rectangle from that start and the total offset,
 * so no error builds up over many moves. Release applies the last point, orders the corners and
 * holds every side to the display rectangle.
 */
#include "run/CropTracker.h"

#include <algorithm>
#include <utility>

TrackRect CropTracker::CropRect() const {
    // Shifts by the display origin, so client (20, 10) to (340, 250) becomes frame (0, 0) to (320,
    // 240).
    return {m_rect.left - kDisplayRect.left, m_rect.top - kDisplayRect.top,
            m_rect.right - kDisplayRect.left, m_rect.bottom - kDisplayRect.top};
}

TrackRect CropTracker::HandleRect(int handle) const {
    const TrackRect& r = m_rect;
    const int s = kHandleSize;
    // Side handles are centred on their side: with 8-pixel handles and a side centred at x 100,
    // the handle spans 96 to 104.
    const int cx = r.CenterX() - s / 2;
    const int cy = r.CenterY() - s / 2;
    // The handles sit outside the rectangle, touching it.
    switch (handle) {
    case TopLeft:
        return {r.left - s, r.top - s, r.left, r.top};
    case TopRight:
        return {r.right, r.top - s, r.right + s, r.top};
    case BottomRight:
        return {r.right, r.bottom, r.right + s, r.bottom + s};
    case BottomLeft:
        return {r.left - s, r.bottom, r.left, r.bottom + s};
    case Top:
        return {cx, r.top - s, cx + s, r.top};
    case Right:
        return {r.right, cy, r.right + s, cy + s};
    case Bottom:
        return {cx, r.bottom, cx + s, r.bottom + s};
    case Left:
        return {r.left - s, cy, r.left, cy + s};
    default:
        return {};
    }
}

CropTracker::Hit CropTracker::HitTest(int x, int y) const {
    // Handles are tried in enum order before the rectangle itself, so where the handles of a very
    // small rectangle overlap, the earlier one wins.
    for (int h = TopLeft; h <= Left; ++h)
        if (HandleRect(h).Contains(x, y))
            return static_cast<Hit>(h);
    return m_rect.Contains(x, y) ? Inside : Nothing;
}

bool CropTracker::Press(int x, int y, const TrackRect& storedCrop) {
    const Hit hit = HitTest(x, y);
    // A press outside both the tracker and the stored crop starts nothing and changes no state.
    if (hit == Nothing && !storedCrop.Contains(x, y))
        return false;
    m_start = m_rect;
    m_pressX = x;
    m_pressY = y;
    m_handle = hit;
    if (hit == Nothing) {
        m_mode = Mode::RubberBand;
        // A new rectangle starts as a point at the press, while m_start keeps the old one so
        // Release can restore it.
        m_rect = {x, y, x, y};
    } else {
        m_mode = hit == Inside ? Mode::Move : Mode::Resize;
    }
    return true;
}

void CropTracker::Drag(int x, int y) {
    const int dx = x - m_pressX;
    const int dy = y - m_pressY;
    TrackRect r = m_start;
    switch (m_mode) {
    case Mode::Idle:
        return;
    case Mode::RubberBand:
        r = {m_pressX, m_pressY, x, y};
        break;
    case Mode::Move:
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        break;
    case Mode::Resize:
        // A corner handle moves one vertical and one horizontal side, a side handle only its own
        // side; sides may cross here and are put in order on release.
        if (m_handle == TopLeft || m_handle == BottomLeft || m_handle == Left)
            r.left += dx;
        if (m_handle == TopRight || m_handle == BottomRight || m_handle == Right)
            r.right += dx;
        if (m_handle == TopLeft || m_handle == TopRight || m_handle == Top)
            r.top += dy;
        if (m_handle == BottomLeft || m_handle == BottomRight || m_handle == Bottom)
            r.bottom += dy;
        break;
    }
    m_rect = r;
}

bool CropTracker::Release(int x, int y) {
    if (m_mode == Mode::Idle)
        return false;
    Drag(x, y);
    // A band with no width or no height is dropped in favour of the rectangle from before the
    // press.
    if (m_mode == Mode::RubberBand && (m_rect.left == m_rect.right || m_rect.top == m_rect.bottom))
        m_rect = m_start;
    m_rect = Clamped(Normalized(m_rect));
    m_mode = Mode::Idle;
    m_handle = Nothing;
    return true;
}

TrackRect CropTracker::Normalized(const TrackRect& r) {
    TrackRect n = r;
    if (n.left > n.right)
        std::swap(n.left, n.right);
    if (n.top > n.bottom)
        std::swap(n.top, n.bottom);
    return n;
}

TrackRect CropTracker::Clamped(const TrackRect& r) {
    // Each side on its own, so that a rectangle dragged wholly off the picture ends as a
    // line at its edge rather than upside down.
    const TrackRect& d = kDisplayRect;
    // For example, a rectangle from x 400 to x 500 ends with both sides at 340.
    return {std::clamp(r.left, d.left, d.right), std::clamp(r.top, d.top, d.bottom),
            std::clamp(r.right, d.left, d.right), std::clamp(r.bottom, d.top, d.bottom)};
}
