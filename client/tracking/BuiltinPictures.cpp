#include "tracking/BuiltinPictures.h"

#include <algorithm>

namespace BuiltinPictures {
namespace {

// A roughly filled ellipse in r, shifted down by dy: a pixel belongs to it when its centre lies
// inside the ellipse inscribed in r, scaled up by about a tenth, so that the first and last
// rows and columns are never empty (the bounding rectangle is exactly r) while the corners
// stay grey. The first and last rows are as wide as their neighbours: a blob that moves by
// less than its height then overlaps its old place in whole rows, and the detection sees one
// region where it was and one where it went, not slivers along the rim.
void DrawBlob(std::vector<std::uint16_t>& words, const TrackRect& r, int dy) {
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0;
    const double ry = (r.bottom - r.top) / 2.0;
    for (int y = r.top; y < r.bottom; ++y) {
        const int shapeRow = r.bottom - r.top >= 3 ? std::clamp(y, r.top + 1, r.bottom - 2) : y;
        for (int x = r.left; x < r.right; ++x) {
            const double nx = (x + 0.5 - cx) / rx;
            const double ny = (shapeRow + 0.5 - cy) / ry;
            if (nx * nx + ny * ny > 1.25)
                continue;
            const int row = kFrameHeight - 1 - (y + dy); // bottom-up
            words[static_cast<std::size_t>(row) * kFrameWidth + x] = kBlackWord;
        }
    }
}

std::vector<std::uint16_t> Grey() {
    return std::vector<std::uint16_t>(static_cast<std::size_t>(kFrameWidth) * kFrameHeight,
                                      kGreyWord);
}

} // namespace

std::vector<std::uint16_t> Picture(int id) {
    if (id != kGreyPicture && id != kTestPicture1 && id != kTestPicture2)
        return {};
    std::vector<std::uint16_t> words = Grey();
    if (id != kGreyPicture) {
        for (const TrackRect& blob : kTestBlobs)
            DrawBlob(words, blob, id == kTestPicture2 ? kTestShiftY : 0);
    }
    return words;
}

} // namespace BuiltinPictures
