/*
 * Drives a CropTracker through press, drag and release on its handles and body, and checks the
 * crop rectangle it reports in frame coordinates and what its hit test finds. The tracker's client
 * rectangle sits 20, 10 from the frame's origin, so a client point minus that offset is the crop
 * point, e.g. client 120, 110 is crop 100, 100. A press either grabs a handle or the body, starts
 * a new rectangle, or does nothing, and every edit ends with a release.
 */
#include "run/CropTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Drag {
    int fromX, fromY, toX, toY;
};

// A tracker that has been shrunk to client rectangle 120, 110, 300, 200 (crop 100, 100,
// 280, 190) by dragging two corner handles inwards.
CropTracker Shrunk() {
    // A fresh tracker covers client 20, 10, 340, 250, which is the whole 320 by 240 frame.
    CropTracker t;
    // The handles lie outside the corners: each moves its corner by the way it is dragged.
    EXPECT_TRUE(t.Press(19, 9, t.CropRect()));
    EXPECT_TRUE(t.Release(119, 109));
    // 340, 250 hits the bottom-right handle; releasing at 300, 200 moves that corner by -40, -50.
    EXPECT_TRUE(t.Press(340, 250, t.CropRect()));
    EXPECT_TRUE(t.Release(300, 200));
    EXPECT_EQ(t.CropRect(), (TrackRect{100, 100, 280, 190}));
    return t;
}

struct Case {
    const char* what;
    bool startShrunk;
    std::vector<Drag> drags;
    TrackRect crop;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class CropEdit : public ::testing::TestWithParam<Case> {};

TEST_P(CropEdit, GivesTheCropRectangle) {
    const Case& c = GetParam();
    // Shrunk cases begin from crop 100, 100, 280, 190, the others from the whole frame.
    CropTracker t = c.startShrunk ? Shrunk() : CropTracker();
    for (const Drag& d : c.drags) {
        // The stored crop rectangle, in frame coordinates, also lets a press start an edit.
        if (!t.Press(d.fromX, d.fromY, t.CropRect()))
            continue;
        // The drag through the midpoint puts an intermediate move between press and release.
        t.Drag((d.fromX + d.toX) / 2, (d.fromY + d.toY) / 2);
        t.Release(d.toX, d.toY);
    }
    EXPECT_EQ(t.CropRect(), c.crop);
    // Whether a press was refused or an edit was released, no edit may be left open.
    EXPECT_FALSE(t.IsEditing());
}

// For instance, in the backwards case the press at 105, 150 is outside the shrunk client rectangle
// but inside the stored crop, so it starts a new rectangle; frame points 105, 150 and 40, 30 give
// crop 20, 20, 85, 140 once the corners are ordered. Cases are named by their index.
INSTANTIATE_TEST_SUITE_P(
    Tracker, CropEdit,
    ::testing::Values(
        Case{"untouched: the whole frame", false, {}, {0, 0, 320, 240}},
        Case{"moved right and down: the far sides held at the frame's",
             false,
             {{100, 100, 130, 120}},
             {30, 20, 320, 240}},
        Case{"shrunk rectangle dragged beyond the top left: clamped",
             true,
             {{200, 150, 0, 0}},
             {0, 0, 80, 40}},
        Case{"corners dragged past each other: ordered",
             true,
             {{115, 105, 310, 210}},
             {280, 190, 295, 205}},
        Case{"bottom-right handle far out: clamped to 320, 240",
             true,
             {{303, 203, 600, 600}},
             {100, 100, 320, 240}},
        Case{"new rectangle drawn backwards inside the old crop area",
             true,
             {{105, 150, 40, 30}},
             {20, 20, 85, 140}},
        Case{"new rectangle without extent: the old one stays",
             true,
             {{105, 150, 105, 170}},
             {100, 100, 280, 190}},
        Case{"press outside the tracker and the stored crop: nothing",
             true,
             {{330, 245, 40, 40}},
             {100, 100, 280, 190}},
        Case{"top handle moves only the top", true, {{210, 105, 250, 50}}, {100, 45, 280, 190}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

TEST(CropTracker, HitTestFindsHandlesOutsideTheRectangle) {
    // Handles lie just outside the corners and edge midpoints. Inside covers 20, 10 up to 339,
    // 249, so 340, 250 already belongs to the bottom-right handle.
    const CropTracker t; // 20, 10, 340, 250
    EXPECT_EQ(t.HitTest(15, 5), CropTracker::TopLeft);
    EXPECT_EQ(t.HitTest(344, 254), CropTracker::BottomRight);
    EXPECT_EQ(t.HitTest(180, 5), CropTracker::Top);
    EXPECT_EQ(t.HitTest(15, 130), CropTracker::Left);
    EXPECT_EQ(t.HitTest(20, 10), CropTracker::Inside);
    EXPECT_EQ(t.HitTest(339, 249), CropTracker::Inside);
    EXPECT_EQ(t.HitTest(100, 5), CropTracker::Nothing); // above, between two handles
    EXPECT_EQ(t.HitTest(348, 258), CropTracker::Nothing);
}

} // namespace
