#include "tracking/ParticleDetection.h"

#include <algorithm>

TrackRect ClampToFrame(const TrackRect& r) {
    TrackRect c;
    c.left = std::clamp(r.left, 0, kFrameWidth);
    c.right = std::clamp(r.right, c.left, kFrameWidth);
    c.top = std::clamp(r.top, 0, kFrameHeight);
    c.bottom = std::clamp(r.bottom, c.top, kFrameHeight);
    return c;
}

void ParticleMask::ClearRect(const TrackRect& r) {
    for (int x = r.left; x < r.right; ++x)
        std::fill_n(m_bits.begin() + Index(x, r.top), r.bottom - r.top, std::uint8_t{0});
}

int ParticleMask::CountSet() const {
    return static_cast<int>(std::count(m_bits.begin(), m_bits.end(), std::uint8_t{1}));
}

void BuildMasks(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                std::int32_t threshold, ParticleMask& alpha, ParticleMask& beta) {
    alpha.Clear();
    beta.Clear();
    const int width = first.width;
    const int height = first.height;
    if (width <= 0 || height <= 0 || !first.words || !second.words)
        return;
    const TrackRect area = ClampToFrame(crop);
    const std::size_t count = std::min(first.count, second.count);
    // 64-bit, so that no threshold overflows when negated.
    const std::int64_t upper = threshold;
    const std::int64_t lower = -upper;

    // Row r of the bitmap is row height - 1 - r of the masks; walk only the rows and columns
    // that fall inside the crop rectangle.
    for (int y = area.top; y < area.bottom; ++y) {
        const std::int64_t row = static_cast<std::int64_t>(height) - 1 - y;
        if (row < 0)
            continue;
        const std::int64_t rowStart = row * width;
        const int xEnd = std::min(area.right, width);
        for (int x = area.left; x < xEnd; ++x) {
            const std::size_t i = static_cast<std::size_t>(rowStart + x);
            if (i >= count)
                break;
            const auto d = static_cast<std::int16_t>(
                static_cast<std::uint16_t>(first.words[i] - second.words[i]));
            if (d > upper)
                beta.Set(x, y, true);
            else if (d < lower)
                alpha.Set(x, y, true);
        }
    }
}

namespace {

// Grows the region seeded at (x0, y0) into its bounding rectangle (right and bottom
// inclusive while growing). The extents of a row below the seed row depend only on the row,
// never on the column being grown, so each row is scanned once although the region's row
// span is visited again for every column: the rows already scanned are always a sub-span of
// the current one, because top only falls and bottom only rises.
TrackRect GrowRegion(const ParticleMask& mask, int x0, int y0) {
    const int lastX = kFrameWidth - 1;
    const int lastY = kFrameHeight - 1;
    int left = x0;
    int top = y0;
    int right = x0;
    while (right < lastX && mask.Get(right + 1, y0))
        ++right;
    int bottom = y0;
    while (bottom < lastY && mask.Get(x0, bottom + 1))
        ++bottom;

    auto scanRow = [&](int g) {
        if (x0 > 0 && mask.Get(x0 - 1, g)) {
            int c = x0 - 1;
            while (c > 0 && mask.Get(c - 1, g))
                --c;
            left = std::min(left, c);
        }
        if (x0 < lastX && mask.Get(x0 + 1, g)) {
            int c = x0 + 1;
            while (c < lastX && mask.Get(c + 1, g))
                ++c;
            right = std::max(right, c);
        }
    };

    int scannedLo = top + 1; // rows scanned so far: scannedLo .. scannedHi (empty at first)
    int scannedHi = top;
    for (int k = x0 + 1; k <= right; ++k) {
        for (int g = top + 1; g < scannedLo; ++g)
            scanRow(g);
        for (int g = std::max(scannedHi + 1, top + 1); g <= bottom; ++g)
            scanRow(g);
        scannedLo = std::min(scannedLo, top + 1);
        scannedHi = std::max(scannedHi, bottom);

        if (mask.Get(k, y0)) {
            int up = y0;
            while (up > 0 && mask.Get(k, up - 1))
                --up;
            int down = y0;
            while (down < lastY && mask.Get(k, down + 1))
                ++down;
            top = std::min(top, up);
            bottom = std::max(bottom, down);
        }
    }
    return TrackRect{left, top, right + 1, bottom + 1};
}

} // namespace

void FindParticles(ParticleMask& mask, std::uint32_t minSize, ParticleList& particles) {
    particles.clear();
    particles.reserve(kMaxParticles);
    // Which columns of the current row lie inside a particle already found: such positions
    // are never seeds.
    std::array<std::uint8_t, kFrameWidth> covered{};
    auto cover = [&covered](const TrackRect& p) {
        std::fill(covered.begin() + p.left, covered.begin() + p.right, std::uint8_t{1});
    };
    for (int y0 = 0; y0 < kFrameHeight; ++y0) {
        covered.fill(0);
        for (const Particle& p : particles) {
            if (p.top <= y0 && y0 < p.bottom)
                cover(p);
        }
        for (int x0 = 0; x0 < kFrameWidth; ++x0) {
            if (!mask.Get(x0, y0) || covered[x0])
                continue;
            const TrackRect region = GrowRegion(mask, x0, y0);
            if (static_cast<std::uint64_t>(region.Area()) >= minSize) {
                particles.push_back(region);
                cover(region); // it spans row y0
            } else {
                mask.ClearRect(region);
            }
            if (particles.size() >= static_cast<std::size_t>(kMaxParticles))
                return;
        }
    }
}
