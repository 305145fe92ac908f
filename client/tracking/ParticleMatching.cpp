#include "tracking/ParticleMatching.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <unordered_map>

std::int64_t BetaSortKey(const Particle& a, const Particle& b) {
    const double areaA = a.Area();
    const double areaB = b.Area();
    const double dx = static_cast<double>(b.CenterX() - a.CenterX());
    const double dy = static_cast<double>(b.CenterY() - a.CenterY());
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double key = std::floor(distance * (1.0 + std::fabs(areaA - areaB) / (areaA + areaB)));
    // Particles of the detection always have an area; empty ones from elsewhere must not
    // make the conversion undefined.
    if (!(key >= 0.0))
        return 0;
    return key < 1e15 ? static_cast<std::int64_t>(key) : static_cast<std::int64_t>(1e15);
}

namespace {

// The beta particles bucketed by position: each rectangle (right and bottom inclusive) in
// every cell it touches, for the test "the shifted alpha centre lies in B"; each centre in its
// one cell, for the test "B's centre shifted back lies in U".
class BetaGrid {
public:
    explicit BetaGrid(const ParticleList& beta) {
        if (beta.empty())
            return;
        m_minX = m_minY = std::numeric_limits<std::int32_t>::max();
        std::int32_t maxX = std::numeric_limits<std::int32_t>::min();
        std::int32_t maxY = maxX;
        for (const Particle& b : beta) {
            m_minX = std::min({m_minX, b.left, b.CenterX()});
            m_minY = std::min({m_minY, b.top, b.CenterY()});
            maxX = std::max({maxX, b.right, b.CenterX()});
            maxY = std::max({maxY, b.bottom, b.CenterY()});
        }
        // Cells of 8 by 8 pixels, the best size for a frame's particles; particles spread far
        // wider get larger cells, so the index stays small whatever the coordinates.
        while ((CellOf(maxX, m_minX) + 1) * (CellOf(maxY, m_minY) + 1) > kMaxCells)
            ++m_shift;
        m_cols = static_cast<int>(CellOf(maxX, m_minX) + 1);
        m_rows = static_cast<int>(CellOf(maxY, m_minY) + 1);
        m_maxX = maxX;
        m_maxY = maxY;
        Fill(beta, m_rectStart, m_rectIds, true);
        Fill(beta, m_centreStart, m_centreIds, false);
    }

    bool Empty() const { return m_cols == 0; }
    std::int64_t Cells() const { return std::int64_t(m_cols) * m_rows; }

    // Calls f(id) for every beta particle whose rectangle may hold (x, y).
    template <typename F> void ForRectsAt(std::int64_t x, std::int64_t y, F&& f) const {
        if (Empty() || x < m_minX || x > m_maxX || y < m_minY || y > m_maxY)
            return;
        const int cell = Row(y) * m_cols + Col(x);
        for (int i = m_rectStart[cell]; i < m_rectStart[cell + 1]; ++i)
            f(m_rectIds[i]);
    }

    // Calls f(id) for every beta particle whose centre may lie in [x1, x2] by [y1, y2].
    template <typename F>
    void ForCentresIn(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                      F&& f) const {
        if (Empty())
            return;
        x1 = std::max<std::int64_t>(x1, m_minX);
        y1 = std::max<std::int64_t>(y1, m_minY);
        x2 = std::min<std::int64_t>(x2, m_maxX);
        y2 = std::min<std::int64_t>(y2, m_maxY);
        if (x1 > x2 || y1 > y2)
            return;
        const int c1 = Col(x1), c2 = Col(x2);
        for (int r = Row(y1), r2 = Row(y2); r <= r2; ++r) {
            for (int c = c1; c <= c2; ++c) {
                const int cell = r * m_cols + c;
                for (int i = m_centreStart[cell]; i < m_centreStart[cell + 1]; ++i)
                    f(m_centreIds[i]);
            }
        }
    }

    // Visits the centres cell ring by cell ring around the cell of (x, y), which may lie
    // outside the index: before ring r, more(bound) is asked with a lower bound of the
    // distance from (x, y) of every centre in ring r and beyond, and ends the walk when false;
    // then f(id) is called for every centre of the ring.
    template <typename More, typename F>
    void ForCentresByRing(std::int64_t x, std::int64_t y, More&& more, F&& f) const {
        if (Empty())
            return;
        const std::int64_t cx = CellOf(x, m_minX), cy = CellOf(y, m_minY);
        const std::int64_t last = std::max({cx, m_cols - 1 - cx, cy, m_rows - 1 - cy});
        // Ring r > 0 lies at least (r - 1) cells and one pixel away from (x, y).
        const std::int64_t cell = std::int64_t(1) << m_shift;
        auto visit = [&](std::int64_t c, std::int64_t r) {
            if (c < 0 || c >= m_cols || r < 0 || r >= m_rows)
                return;
            const int at = static_cast<int>(r) * m_cols + static_cast<int>(c);
            for (int i = m_centreStart[at]; i < m_centreStart[at + 1]; ++i)
                f(m_centreIds[i]);
        };
        // Rings before the first that reaches the index are empty.
        auto outside = [](std::int64_t c, std::int64_t n) {
            return c < 0 ? -c : (c >= n ? c - (n - 1) : 0);
        };
        for (std::int64_t ring = std::max(outside(cx, m_cols), outside(cy, m_rows)); ring <= last;
             ++ring) {
            if (!more(ring == 0 ? 0 : (ring - 1) * cell + 1))
                return;
            if (ring == 0) {
                visit(cx, cy);
                continue;
            }
            for (std::int64_t c = std::max(cx - ring, std::int64_t(0)),
                              c2 = std::min<std::int64_t>(cx + ring, m_cols - 1);
                 c <= c2; ++c) {
                visit(c, cy - ring);
                visit(c, cy + ring);
            }
            for (std::int64_t r = std::max(cy - ring + 1, std::int64_t(0)),
                              r2 = std::min<std::int64_t>(cy + ring - 1, m_rows - 1);
                 r <= r2; ++r) {
                visit(cx - ring, r);
                visit(cx + ring, r);
            }
        }
    }

private:
    std::int64_t CellOf(std::int64_t v, std::int64_t origin) const {
        return (v - origin) >> m_shift;
    }
    // Column and row of the cell holding x or y (within the indexed extent).
    int Col(std::int64_t x) const { return static_cast<int>(CellOf(x, m_minX)); }
    int Row(std::int64_t y) const { return static_cast<int>(CellOf(y, m_minY)); }

    // Compressed rows: the ids of cell c are ids[start[c]] .. ids[start[c + 1] - 1].
    void Fill(const ParticleList& beta, std::vector<int>& start, std::vector<int>& ids,
              bool wholeRect) const {
        const int cells = m_cols * m_rows;
        start.assign(cells + 1, 0);
        auto forCells = [&](const Particle& b, auto&& f) {
            if (wholeRect) {
                for (int r = Row(b.top); r <= Row(b.bottom); ++r)
                    for (int c = Col(b.left); c <= Col(b.right); ++c)
                        f(r * m_cols + c);
            } else {
                f(Row(b.CenterY()) * m_cols + Col(b.CenterX()));
            }
        };
        for (const Particle& b : beta)
            forCells(b, [&](int cell) { ++start[cell + 1]; });
        for (int c = 0; c < cells; ++c)
            start[c + 1] += start[c];
        ids.resize(start[cells]);
        std::vector<int> next(start.begin(), start.end() - 1);
        for (int id = 0; id < static_cast<int>(beta.size()); ++id)
            forCells(beta[id], [&](int cell) { ids[next[cell]++] = id; });
    }

    static constexpr std::int64_t kMaxCells = 4096;
    int m_shift = 3;
    std::int32_t m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
    int m_cols = 0, m_rows = 0;
    std::vector<int> m_rectStart, m_rectIds, m_centreStart, m_centreIds;
};

// The displacements at which beta particle B passes alpha particle U's test form the union
// of two boxes (inclusive): U's centre shifted into B, and B's centre shifted back into U.
struct PassBox {
    std::int64_t x1, y1, x2, y2;
};
struct PassBoxPair {
    PassBox centreInBeta, betaCentreIn;
};
PassBoxPair PassBoxes(const Particle& u, const Particle& q) {
    const std::int64_t ux = u.CenterX(), uy = u.CenterY(), qx = q.CenterX(), qy = q.CenterY();
    return {{q.left - ux, q.top - uy, q.right - ux, q.bottom - uy},
            {qx - u.right, qy - u.bottom, qx - u.left, qy - u.top}};
}

// Calls f(i, id) for every alpha particle i (in list order) and the beta particles whose
// boxes may reach into the displacements [loX, hiX] by [loY, hiY], and for some more: a beta
// particle's first box reaches the field only with its centre within its own width (height)
// of U's centre shifted by the field; its second only with its centre within U shifted by the
// field.
template <typename F>
void ForPairsNearField(const ParticleList& alpha, const ParticleList& beta, const BetaGrid& grid,
                       std::int64_t loX, std::int64_t loY, std::int64_t hiX, std::int64_t hiY,
                       F&& f) {
    std::int64_t wideX = 0, wideY = 0;
    for (const Particle& q : beta) {
        wideX = std::max<std::int64_t>(wideX, std::int64_t(q.right) - q.left);
        wideY = std::max<std::int64_t>(wideY, std::int64_t(q.bottom) - q.top);
    }
    for (int i = 0; i < static_cast<int>(alpha.size()); ++i) {
        const Particle& u = alpha[std::size_t(i)];
        const std::int64_t ux = u.CenterX(), uy = u.CenterY();
        grid.ForCentresIn(std::min<std::int64_t>(ux + loX - wideX, u.left + loX),
                          std::min<std::int64_t>(uy + loY - wideY, u.top + loY),
                          std::max<std::int64_t>(ux + hiX + wideX, u.right + hiX),
                          std::max<std::int64_t>(uy + hiY + wideY, u.bottom + hiY),
                          [&](int id) { f(i, id); });
    }
}

// An upper bound of the count of every displacement. For an alpha particle U and a beta
// particle B, the displacements at which B passes U's test form the union of two small boxes
// (U's centre shifted into B; B's centre shifted back into U). A displacement's count pairs
// each counted alpha particle with a beta particle of its own that passes, so it is at most
// the number of pairs whose union holds the displacement: +1 over each box and -1 over their
// overlap, in a difference array summed up.
class DisplacementBound {
public:
    // Builds the bound for the displacements within `reach` of (0, 0) in each axis; false
    // (and no bound) when they span too wide a field. The beta particles of each alpha
    // particle come from the grid: only those whose boxes reach into the field.
    bool Build(const ParticleList& alpha, const ParticleList& beta, const BetaGrid& grid,
               std::int64_t reach) {
        if (alpha.empty() || beta.empty())
            return false;
        const Extent a = ExtentOf(alpha), b = ExtentOf(beta);
        m_loX = std::max(-reach, std::min(b.left - a.maxCx, b.minCx - a.right));
        m_hiX = std::min(reach, std::max(b.right - a.minCx, b.maxCx - a.left));
        m_loY = std::max(-reach, std::min(b.top - a.maxCy, b.minCy - a.bottom));
        m_hiY = std::min(reach, std::max(b.bottom - a.minCy, b.maxCy - a.top));
        const std::int64_t w = m_hiX - m_loX + 2, h = m_hiY - m_loY + 2;
        if (w < 2 || h < 2 || w * h > kMaxCells)
            return false;
        m_w = static_cast<int>(w);
        m_sums.assign(static_cast<std::size_t>(w * h), 0);
        ForPairsNearField(alpha, beta, grid, m_loX, m_loY, m_hiX, m_hiY, [&](int i, int id) {
            const auto [a, b] = PassBoxes(alpha[std::size_t(i)], beta[std::size_t(id)]);
            // Their union: a pair that passes both ways is still one pair.
            AddBox(a.x1, a.y1, a.x2, a.y2, 1);
            AddBox(b.x1, b.y1, b.x2, b.y2, 1);
            AddBox(std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
                   std::min(a.y2, b.y2), -1);
        });
        std::int32_t* prev = nullptr;
        for (std::int64_t y = 0; y < h; ++y) {
            std::int32_t* row = m_sums.data() + y * w;
            std::int32_t run = 0;
            for (std::int64_t x = 0; x < w; ++x) {
                run += row[x];
                row[x] = prev ? run + prev[x] : run;
            }
            prev = row;
        }
        return true;
    }

    // How many pairs pass with displacement (dx, dy); beyond the field, no bound.
    int At(std::int64_t dx, std::int64_t dy) const {
        if (dx < m_loX || dx > m_hiX || dy < m_loY || dy > m_hiY)
            return std::numeric_limits<int>::max();
        return m_sums[static_cast<std::size_t>((dy - m_loY) * m_w + (dx - m_loX))];
    }

private:
    struct Extent {
        std::int64_t left, right, top, bottom, minCx, maxCx, minCy, maxCy;
    };
    static Extent ExtentOf(const ParticleList& list) {
        const std::int64_t none = std::numeric_limits<std::int32_t>::max();
        Extent e{none, -none, none, -none, none, -none, none, -none};
        for (const Particle& p : list) {
            e.left = std::min<std::int64_t>(e.left, p.left);
            e.right = std::max<std::int64_t>(e.right, p.right);
            e.top = std::min<std::int64_t>(e.top, p.top);
            e.bottom = std::max<std::int64_t>(e.bottom, p.bottom);
            e.minCx = std::min<std::int64_t>(e.minCx, p.CenterX());
            e.maxCx = std::max<std::int64_t>(e.maxCx, p.CenterX());
            e.minCy = std::min<std::int64_t>(e.minCy, p.CenterY());
            e.maxCy = std::max<std::int64_t>(e.maxCy, p.CenterY());
        }
        return e;
    }
    // `add` over [x1, x2] by [y1, y2] (inclusive) within the field; an inverted box holds
    // nothing.
    void AddBox(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                std::int32_t add) {
        x1 = std::max(x1, m_loX);
        y1 = std::max(y1, m_loY);
        x2 = std::min(x2, m_hiX);
        y2 = std::min(y2, m_hiY);
        if (x1 > x2 || y1 > y2)
            return;
        const std::int64_t w = m_w;
        const std::int64_t top = (y1 - m_loY) * w - m_loX, below = (y2 + 1 - m_loY) * w - m_loX;
        std::int32_t* sums = m_sums.data();
        sums[top + x1] += add;
        sums[top + x2 + 1] -= add;
        sums[below + x1] -= add;
        sums[below + x2 + 1] += add;
    }

    // A frame's particles give some 650 by 490 displacements.
    static constexpr std::int64_t kMaxCells = std::int64_t(1) << 20;
    std::int64_t m_loX = 0, m_hiX = -1, m_loY = 0, m_hiY = -1;
    int m_w = 0;
    std::vector<std::int32_t> m_sums;
};

// The pairs that pass at the displacements of a field, found fast. The field is cut into
// tiles of 8 by 8 displacements; each pair whose boxes (see PassBoxes) reach into a tile is
// listed there with a bit for each displacement of the tile at which it passes, in the order
// of the alpha particles, and each alpha particle with the union of its pairs' bits. So the
// reach of a displacement is a sum of bits, and its pairs are the few of its tile.
class PairTiles {
public:
    struct Entry {
        std::uint64_t bits; // bit 8 * row + column of the tile
        int alpha;
        int beta;
    };
    // The pairs of a tile, and the bit of the displacement asked for.
    struct Tile {
        const Entry* begin;
        const Entry* end;
        int bit;
    };

    // Lists the pairs for the displacements [loX, hiX] by [loY, hiY]; false (and nothing
    // listed) when the field or the pairs listed would be too large: particles far apart.
    bool Build(const ParticleList& alpha, const ParticleList& beta, const BetaGrid& grid,
               std::int64_t loX, std::int64_t loY, std::int64_t hiX, std::int64_t hiY) {
        m_loX = loX;
        m_loY = loY;
        const std::int64_t cols = ((hiX - loX) >> kShift) + 1, rows = ((hiY - loY) >> kShift) + 1;
        if (cols * rows > kMaxTiles)
            return false;
        m_cols = static_cast<int>(cols);
        const int tiles = static_cast<int>(cols * rows);
        m_start.assign(std::size_t(tiles) + 1, 0);
        if (m_raw.capacity() > kKeptListed) { // storage kept from far larger lists
            m_raw = {};
            m_entries = {};
        }
        m_raw.clear();
        m_raw.reserve(std::min(kMaxListed, kListedPerAlpha * alpha.size()));
        bool tooMany = false;
        ForPairsNearField(alpha, beta, grid, loX, loY, hiX, hiY, [&](int i, int id) {
            if (tooMany)
                return;
            const auto [a, b] = PassBoxes(alpha[std::size_t(i)], beta[std::size_t(id)]);
            const PassBox all{std::max(std::min(a.x1, b.x1), loX) - loX,
                              std::max(std::min(a.y1, b.y1), loY) - loY,
                              std::min(std::max(a.x2, b.x2), hiX) - loX,
                              std::min(std::max(a.y2, b.y2), hiY) - loY};
            if (all.x1 > all.x2 || all.y1 > all.y2)
                return;
            if (m_raw.size() + std::size_t(((all.x2 >> kShift) - (all.x1 >> kShift) + 1) *
                                           ((all.y2 >> kShift) - (all.y1 >> kShift) + 1)) >
                kMaxListed) {
                tooMany = true;
                return;
            }
            for (std::int64_t r = all.y1 >> kShift; r <= all.y2 >> kShift; ++r) {
                for (std::int64_t c = all.x1 >> kShift; c <= all.x2 >> kShift; ++c) {
                    const std::int64_t x0 = loX + (c << kShift), y0 = loY + (r << kShift);
                    const std::uint64_t bits = Bits(a, x0, y0) | Bits(b, x0, y0);
                    if (bits == 0)
                        continue;
                    const int tile = static_cast<int>(r * cols + c);
                    m_raw.push_back({tile, {bits, i, id}});
                    ++m_start[std::size_t(tile) + 1];
                }
            }
        });
        if (tooMany)
            return false;
        for (int t = 0; t < tiles; ++t)
            m_start[std::size_t(t) + 1] += m_start[std::size_t(t)];
        m_entries.resize(m_raw.size());
        std::vector<int> next(m_start.begin(), m_start.end() - 1);
        for (const Raw& raw : m_raw)
            m_entries[std::size_t(next[std::size_t(raw.tile)]++)] = raw.entry;
        // The union of each alpha particle's bits, tile by tile.
        m_unionStart.assign(std::size_t(tiles) + 1, 0);
        m_unions.clear();
        for (int t = 0; t < tiles; ++t) {
            for (int k = m_start[std::size_t(t)]; k < m_start[std::size_t(t) + 1]; ++k) {
                const Entry& e = m_entries[std::size_t(k)];
                if (k > m_start[std::size_t(t)] && m_entries[std::size_t(k) - 1].alpha == e.alpha)
                    m_unions.back() |= e.bits;
                else
                    m_unions.push_back(e.bits);
            }
            m_unionStart[std::size_t(t) + 1] = int(m_unions.size());
        }
        return true;
    }

    // The pairs listed at the tile of (dx, dy), a displacement of the field.
    Tile TileAt(std::int64_t dx, std::int64_t dy) const {
        const std::int64_t x = dx - m_loX, y = dy - m_loY;
        const int tile = static_cast<int>((y >> kShift) * m_cols + (x >> kShift));
        const int bit = static_cast<int>((y & kMask) * kSide + (x & kMask));
        return {m_entries.data() + m_start[std::size_t(tile)],
                m_entries.data() + m_start[std::size_t(tile) + 1], bit};
    }

    // How many alpha particles pass with any beta particle at (dx, dy), a displacement of the
    // field.
    int ReachAt(std::int64_t dx, std::int64_t dy) const {
        const std::int64_t x = dx - m_loX, y = dy - m_loY;
        const int tile = static_cast<int>((y >> kShift) * m_cols + (x >> kShift));
        const int bit = static_cast<int>((y & kMask) * kSide + (x & kMask));
        int reach = 0;
        for (int k = m_unionStart[std::size_t(tile)]; k < m_unionStart[std::size_t(tile) + 1]; ++k)
            reach += static_cast<int>((m_unions[std::size_t(k)] >> bit) & 1);
        return reach;
    }

private:
    static constexpr int kShift = 3;
    static constexpr std::int64_t kSide = std::int64_t(1) << kShift;
    static constexpr std::int64_t kMask = kSide - 1;
    static constexpr std::uint64_t kFirstColumn = 0x0101010101010101u;
    // A field of 1024 by 1024 displacements, some 20 MB of pairs at most.
    static constexpr std::int64_t kMaxTiles = std::int64_t(1) << 14;
    static constexpr std::size_t kMaxListed = std::size_t(1) << 19;
    static constexpr std::size_t kListedPerAlpha = 256; // room made at first: a dense pair's
    static constexpr std::size_t kKeptListed = std::size_t(1) << 17;

    // The bits of box b (in displacements) within the tile whose corner is (x0, y0).
    static std::uint64_t Bits(const PassBox& b, std::int64_t x0, std::int64_t y0) {
        const std::int64_t x1 = std::max<std::int64_t>(b.x1 - x0, 0);
        const std::int64_t x2 = std::min<std::int64_t>(b.x2 - x0, kMask);
        const std::int64_t y1 = std::max<std::int64_t>(b.y1 - y0, 0);
        const std::int64_t y2 = std::min<std::int64_t>(b.y2 - y0, kMask);
        if (x1 > x2 || y1 > y2)
            return 0;
        const std::uint64_t row = (0xFFu >> (kMask - x2)) & (0xFFu << x1) & 0xFFu;
        // Bit 0 of each row y1 .. y2.
        const std::uint64_t rows =
            (kFirstColumn >> (kSide * (kMask - y2))) & (kFirstColumn << (kSide * y1));
        return row * rows;
    }

    struct Raw {
        int tile;
        Entry entry;
    };
    std::int64_t m_loX = 0, m_loY = 0;
    int m_cols = 0;
    std::vector<Raw> m_raw;
    std::vector<int> m_start; // tile t's pairs are m_entries[m_start[t]] .. [m_start[t + 1] - 1]
    std::vector<Entry> m_entries;
    std::vector<int>
        m_unionStart; // and its alpha particles' unions, from m_unions[m_unionStart[t]]
    std::vector<std::uint64_t> m_unions;
};

// Where a beta particle may lie near enough to pass: B passes with alpha particle U at
// displacement d only if U's centre shifted by d lies within the larger of B's width and U's
// across, and the larger height down, of B's centre (the shifted centre in B, or B's centre in
// U shifted). The pixels (cells of several, for particles spread far) within the larger of B's
// size and the largest alpha particle's of each beta centre are marked, so an unmarked one
// rules out every pass at once.
class NearMap {
public:
    NearMap(const ParticleList& alpha, const ParticleList& beta) {
        if (beta.empty())
            return;
        std::int64_t ax = 0, ay = 0;
        for (const Particle& u : alpha) {
            ax = std::max<std::int64_t>(ax, std::int64_t(u.right) - u.left);
            ay = std::max<std::int64_t>(ay, std::int64_t(u.bottom) - u.top);
        }
        auto reach = [&](const Particle& q) {
            return std::pair{std::max<std::int64_t>(ax, std::int64_t(q.right) - q.left),
                             std::max<std::int64_t>(ay, std::int64_t(q.bottom) - q.top)};
        };
        std::int64_t maxX = std::numeric_limits<std::int64_t>::min(), maxY = maxX;
        m_minX = m_minY = std::numeric_limits<std::int64_t>::max();
        for (const Particle& q : beta) {
            const auto [rx, ry] = reach(q);
            m_minX = std::min<std::int64_t>(m_minX, q.CenterX() - rx);
            m_minY = std::min<std::int64_t>(m_minY, q.CenterY() - ry);
            maxX = std::max<std::int64_t>(maxX, q.CenterX() + rx);
            maxY = std::max<std::int64_t>(maxY, q.CenterY() + ry);
        }
        while ((((maxX - m_minX) >> m_shift) + 1) * (((maxY - m_minY) >> m_shift) + 1) > kMaxCells)
            ++m_shift;
        m_cols = ((maxX - m_minX) >> m_shift) + 1;
        m_rows = ((maxY - m_minY) >> m_shift) + 1;
        m_marks.assign(std::size_t(m_cols * m_rows), 0);
        m_coverage = 0.0;
        for (const Particle& q : beta) {
            const auto [rx, ry] = reach(q);
            const std::int64_t x = q.CenterX() - m_minX, y = q.CenterY() - m_minY;
            const std::int64_t c1 = (x - rx) >> m_shift, c2 = (x + rx) >> m_shift;
            for (std::int64_t r = (y - ry) >> m_shift; r <= (y + ry) >> m_shift; ++r)
                std::fill_n(m_marks.begin() + std::ptrdiff_t(r * m_cols + c1), c2 - c1 + 1, 1);
            m_coverage += double(2 * rx + 1) * double(2 * ry + 1);
        }
        m_coverage /= double(maxX - m_minX + 1) * double(maxY - m_minY + 1);
    }

    // False when no beta particle can pass with an alpha particle whose shifted centre is
    // (x, y).
    // About the share of the field marked (overlaps count twice): 1 or more when particles
    // crowd the picture.
    double Coverage() const { return m_coverage; }

    bool Near(std::int64_t x, std::int64_t y) const {
        x -= m_minX;
        y -= m_minY;
        if (m_marks.empty() || x < 0 || y < 0)
            return false;
        x >>= m_shift;
        y >>= m_shift;
        return x < m_cols && y < m_rows && m_marks[std::size_t(y * m_cols + x)] != 0;
    }

private:
    static constexpr std::int64_t kMaxCells = std::int64_t(1) << 18;
    std::int64_t m_minX = 0, m_minY = 0, m_cols = 0, m_rows = 0;
    int m_shift = 0;
    double m_coverage = 1.0;
    std::vector<std::uint8_t> m_marks;
};

PairTiles& ThreadTiles() {
    thread_local PairTiles tiles;
    return tiles;
}

class Matcher {
public:
    Matcher(const ParticleList& alpha, const ParticleList& beta)
        : m_alpha(alpha), m_beta(beta), m_grid(beta), m_near(alpha, beta) {
        // Largest first; equal areas keep the order found.
        std::stable_sort(m_alpha.begin(), m_alpha.end(),
                         [](const Particle& a, const Particle& b) { return a.Area() > b.Area(); });
        m_usedStamp.assign(m_beta.size(), 0);
        if (m_alpha.size() * m_beta.size() <= kMaxKeys) {
            m_keyRow.assign(m_alpha.size(), kNoRow);
            m_keys.reserve(m_alpha.size() * m_beta.size());
        }
        for (const ParticleList* list : {static_cast<const ParticleList*>(&m_alpha), &m_beta})
            for (const Particle& p : *list)
                m_keysAtLeastDistance = m_keysAtLeastDistance && p.Area() > 0;
    }

    MatchOutcome Run() {
        MatchOutcome out;
        const int nA = static_cast<int>(m_alpha.size());
        int best = 0;
        if (!SearchByReach(best, out))
            SearchInTurn(best, out);
        m_ref = nA - 1; // the beta order of the last reference

        out.Matches = best;
        double sumX = 0.0;
        double sumY = 0.0;
        Pair(
            out.BestDx, out.BestDy, -1,
            [&](const Particle& u, const Particle& b) {
                out.Lines.push_back({u.CenterX(), u.CenterY(), b.CenterX(), b.CenterY()});
                sumX += b.CenterX() - u.CenterX();
                sumY += b.CenterY() - u.CenterY();
            },
            nullptr);
        out.MeanDx = best > 0 ? sumX / best : sumX;
        out.MeanDy = best > 0 ? sumY / best : sumY;
        return out;
    }

private:
    // The candidates in the order the procedure tries them, reference by reference; a count
    // that beats the best so far becomes the best. Spares the counts that cannot win.
    void SearchInTurn(int& best, MatchOutcome& out) {
        const int nA = static_cast<int>(m_alpha.size());
        const int ceiling = std::min(nA, static_cast<int>(m_beta.size())); // none can match more
        EachCandidate([&] { return best >= ceiling; },
                      [&](std::int32_t dx, std::int32_t dy) {
                          ++m_candidatesSeen;
                          const std::uint64_t key = DisplacementKey(dx, dy);
                          const auto known = m_reach.find(key);
                          if (known != m_reach.end() && known->second <= best)
                              return; // counted under another order: no order beats best
                          if (m_haveBound && m_bound.At(dx, dy) <= best)
                              return; // not enough pairs pass with it to beat best
                          if (NearCount(dx, dy, best) <= best)
                              return; // nor enough alpha particles come near a beta particle
                          int reach = -1;
                          const int steps = m_steps;
                          const int count = Pair(dx, dy, best, nullptr, &reach);
                          // Another order may count more, but never more than pair at most.
                          if (reach >= 0)
                              m_reach[key] = reach > std::max(best, count) && nA <= kMostPairsUpTo
                                                 ? MostPairs(dx, dy)
                                                 : reach;
                          ConsiderBound(count > best, m_steps - steps, nA - m_ref - 1);
                          if (count > best) {
                              best = count;
                              out.BestDx = dx;
                              out.BestDy = dy;
                          }
                      });
    }

    // How many alpha particles come near a beta particle at (dx, dy) (see NearMap), or a
    // number above `best` as soon as that many do: a bound on the count under every order.
    int NearCount(std::int32_t dx, std::int32_t dy, int best) const {
        const int nA = static_cast<int>(m_alpha.size());
        int near = 0;
        for (int i = 0; i < nA && near <= best && near + nA - i > best; ++i) {
            const Particle& u = m_alpha[std::size_t(i)];
            near +=
                m_near.Near(std::int64_t(u.CenterX()) + dx, std::int64_t(u.CenterY()) + dy) ? 1 : 0;
        }
        return near;
    }

    // The most pairs that pass at (dx, dy) can make, each particle in one pair at most (a
    // maximum matching, by augmenting paths): no beta order counts more.
    int MostPairs(std::int32_t dx, std::int32_t dy) {
        const int nA = static_cast<int>(m_alpha.size());
        std::vector<int> start(std::size_t(nA) + 1, 0), ids;
        for (int i = 0; i < nA; ++i) {
            const Particle& u = m_alpha[std::size_t(i)];
            const std::int64_t px = std::int64_t(u.CenterX()) + dx;
            const std::int64_t py = std::int64_t(u.CenterY()) + dy;
            const std::size_t first = ids.size();
            auto consider = [&](int id) {
                if (std::find(ids.begin() + std::ptrdiff_t(first), ids.end(), id) == ids.end() &&
                    Passes(u, id, dx, dy, px, py))
                    ids.push_back(id);
            };
            m_grid.ForRectsAt(px, py, consider);
            m_grid.ForCentresIn(std::int64_t(u.left) + dx, std::int64_t(u.top) + dy,
                                std::int64_t(u.right) + dx, std::int64_t(u.bottom) + dy, consider);
            start[std::size_t(i) + 1] = int(ids.size());
        }
        std::vector<int> partner(m_beta.size(), -1), seen(m_beta.size(), -1);
        // Finds a free beta particle for alpha particle i, moving others along the way.
        auto augment = [&](auto&& self, int i, int round) -> bool {
            for (int k = start[std::size_t(i)]; k < start[std::size_t(i) + 1]; ++k) {
                const int b = ids[std::size_t(k)];
                if (seen[std::size_t(b)] == round)
                    continue;
                seen[std::size_t(b)] = round;
                if (partner[std::size_t(b)] < 0 || self(self, partner[std::size_t(b)], round)) {
                    partner[std::size_t(b)] = i;
                    return true;
                }
            }
            return false;
        };
        int pairs = 0;
        for (int i = 0; i < nA; ++i)
            pairs += augment(augment, i, i) ? 1 : 0;
        return pairs;
    }

    // Sets m_ref to each reference in turn and calls f(dx, dy) for each of its candidates
    // (the displacements to its first beta particles in its order), except those of the same
    // displacement as one before them (the same order, the same count, never better). While
    // skip() holds, a reference's candidates are not looked for: its beta order follows by
    // itself (Before).
    template <typename Skip, typename F> void EachCandidate(Skip&& skip, F&& f) {
        const int nA = static_cast<int>(m_alpha.size());
        for (m_ref = 0; m_ref < nA; ++m_ref) {
            if (m_beta.empty() || skip())
                continue;
            const Particle& reference = m_alpha[m_ref];
            const int candidates = NearestBetas(reference);
            for (int c = 0; c < candidates; ++c) {
                const Particle& q = m_beta[m_nearest[c].id];
                const std::int32_t dx = q.CenterX() - reference.CenterX();
                const std::int32_t dy = q.CenterY() - reference.CenterY();
                m_farthest = std::max<std::int64_t>(
                    m_farthest, std::max(std::abs(std::int64_t(dx)), std::abs(std::int64_t(dy))));
                if (!TriedBefore(c, reference, dx, dy))
                    f(dx, dy);
            }
        }
    }

    // A candidate of SearchByReach: its displacement, reference, place in the procedure's
    // order and reach.
    struct Tried {
        std::int32_t dx;
        std::int32_t dy;
        int ref;
        int order;
        int bound;
    };
    static bool ByBound(const Tried& a, const Tried& b) {
        return a.bound != b.bound ? a.bound > b.bound : a.order < b.order;
    }

    // Counts first the candidate of the displacement most candidates share (the earliest of
    // them), where a flow carries the particles, and drops the candidates at which too few
    // alpha particles come near a beta particle to beat it (NearMap) while that spares many.
    void SeedBest(std::vector<Tried>& candidates, int& best, int& winner, MatchOutcome& out) {
        std::vector<std::uint64_t> keys(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i)
            keys[i] = DisplacementKey(candidates[i].dx, candidates[i].dy);
        std::sort(keys.begin(), keys.end());
        std::uint64_t mode = keys.front();
        std::size_t shared = 0;
        for (std::size_t i = 0, j = 0; i < keys.size(); i = j) {
            for (j = i; j < keys.size() && keys[j] == keys[i];)
                ++j;
            if (j - i > shared) {
                shared = j - i;
                mode = keys[i];
            }
        }
        const auto seed = std::find_if(candidates.begin(), candidates.end(), [&](const Tried& c) {
            return DisplacementKey(c.dx, c.dy) == mode;
        });
        m_ref = seed->ref;
        int reach = 0;
        best = Pair(seed->dx, seed->dy, -1, nullptr, &reach);
        winner = seed->order;
        out.BestDx = seed->dx;
        out.BestDy = seed->dy;
        // The other candidates of that displacement count at most as many as its pairs can
        // make under any order.
        const int most = reach > best && m_alpha.size() <= std::size_t(kMostPairsUpTo)
                             ? MostPairs(seed->dx, seed->dy)
                             : reach;
        candidates.erase(seed);
        // Never below the need of a candidate later on: the best only grows.
        std::size_t tried = 0, dropped = 0;
        std::erase_if(candidates, [&](const Tried& c) {
            const int need = c.order < winner ? best : best + 1;
            if (DisplacementKey(c.dx, c.dy) == mode)
                return most < need;
            if (tried >= kNearTrial && 2 * dropped < tried)
                return false; // the particles lie too close for this to spare much
            ++tried;
            const bool drop = NearCount(c.dx, c.dy, need - 1) < need;
            dropped += drop ? 1 : 0;
            return drop;
        });
    }

    // Where particles leave much of the picture free, few pairs pass at a displacement other
    // than the flow's, and the bound of the counts (the pairs that pass) is nearly the count:
    // the candidate of the highest bound is counted, and those whose bound cannot win drop.
    void DropByBound(std::vector<Tried>& candidates, int& best, int& winner, MatchOutcome& out) {
        if (!m_bound.Build(m_alpha, m_beta, m_grid, m_farthest))
            return;
        for (Tried& c : candidates)
            c.bound = m_bound.At(c.dx, c.dy);
        const Tried& top = *std::min_element(candidates.begin(), candidates.end(), ByBound);
        const int need = top.order < winner ? best : best + 1;
        if (top.bound >= need) {
            m_ref = top.ref;
            const int count = Pair(top.dx, top.dy, need - 1, nullptr, nullptr);
            if (count >= need) {
                best = count;
                winner = top.order;
                out.BestDx = top.dx;
                out.BestDy = top.dy;
            }
        }
        std::erase_if(candidates, [&](const Tried& c) {
            return c.bound < (c.order < winner ? best : best + 1);
        });
    }

    // The same outcome as SearchInTurn, found with fewer and cheaper counts where the lists
    // are long. The winner is the first candidate, in the procedure's order, with the highest
    // count; a count never exceeds the candidate's reach (how many alpha particles pass with
    // any beta particle at its displacement, whatever the beta order). The pairs that pass at
    // each displacement of the candidates are listed once, from the boxes of the pairs; then
    // the candidates are taken in order of their reach, highest first, each counted over its
    // displacement's list under its own reference's beta order, until no reach is left that
    // could win. False when the particles lie too far apart for the boxes: SearchInTurn then.
    bool SearchByReach(int& best, MatchOutcome& out) {
        const int nA = static_cast<int>(m_alpha.size());
        if (std::int64_t(nA) * std::int64_t(m_beta.size()) < kReachSearchFrom)
            return false;
        std::vector<Tried> candidates;
        candidates.reserve(std::size_t(nA) * kCandidates);
        EachCandidate([] { return false; },
                      [&](std::int32_t dx, std::int32_t dy) {
                          candidates.push_back({dx, dy, m_ref, int(candidates.size()), 0});
                      });
        if (candidates.empty())
            return true;
        int winner = -1; // the order of the best candidate so far
        SeedBest(candidates, best, winner, out);
        if (candidates.size() >= kBoundFrom && m_near.Coverage() < kBoundCoverage)
            DropByBound(candidates, best, winner, out);
        if (candidates.empty())
            return true;
        std::int64_t loX = candidates.front().dx, hiX = loX;
        std::int64_t loY = candidates.front().dy, hiY = loY;
        for (const Tried& c : candidates) {
            loX = std::min<std::int64_t>(loX, c.dx);
            hiX = std::max<std::int64_t>(hiX, c.dx);
            loY = std::min<std::int64_t>(loY, c.dy);
            hiY = std::max<std::int64_t>(hiY, c.dy);
        }
        if (!m_tiles.Build(m_alpha, m_beta, m_grid, loX, loY, hiX, hiY)) {
            best = 0;
            out.BestDx = out.BestDy = 0;
            return false;
        }
        for (Tried& c : candidates)
            c.bound = m_tiles.ReachAt(c.dx, c.dy);
        std::sort(candidates.begin(), candidates.end(), ByBound);
        for (const Tried& c : candidates) {
            // An earlier candidate wins with an equal count, a later one needs a higher count.
            const int need = winner >= 0 && c.order < winner ? best : best + 1;
            if (c.bound < best)
                break; // neither this nor any after it can win
            if (c.bound < need)
                continue;
            m_ref = c.ref;
            const int count = CountPasses(c.dx, c.dy, c.bound, need - 1);
            if (count >= need) {
                best = count;
                winner = c.order;
                out.BestDx = c.dx;
                out.BestDy = c.dy;
            }
        }
        return true;
    }

    // The beta order. Each reference sorts the beta list by its key, equal keys keeping the
    // order the previous reference left (the first keeps the order found). So beta a comes
    // before beta b under reference r when its key is smaller; on equal keys the same question
    // goes to reference r - 1, and before the first to the order found. The order is never
    // kept whole: the matching only ever asks which of a few particles comes first.
    bool Before(int a, int b) const { return BeforeFrom(a, b, m_ref); }

    bool BeforeFrom(int a, int b, int ref) const {
        for (int r = ref; r >= 0; --r) {
            const std::int64_t ka = KeyOf(r, a);
            const std::int64_t kb = KeyOf(r, b);
            if (ka != kb)
                return ka < kb;
        }
        return a < b;
    }

    // BetaSortKey of beta particle id against reference r. The counts compare the same few
    // particles under the same references again and again: each key is computed once, in a
    // row of keys per reference made when first asked (for lists of a frame's size).
    std::int64_t KeyOf(int r, int id) const {
        const std::size_t nB = m_beta.size();
        if (m_keyRow.empty())
            return BetaSortKey(m_alpha[std::size_t(r)], m_beta[std::size_t(id)]);
        std::size_t& row = m_keyRow[std::size_t(r)];
        if (row == kNoRow) {
            row = m_keys.size();
            m_keys.resize(row + nB, -1);
        }
        std::int64_t& key = m_keys[row + std::size_t(id)];
        if (key < 0) // keys are never negative
            key = BetaSortKey(m_alpha[std::size_t(r)], m_beta[std::size_t(id)]);
        return key;
    }

    // The first min(5, beta count) beta particles in the order of reference m_ref, into
    // m_nearest; returns how many. Near the reference the ring walk of the grid finds them;
    // a key is never below the centre distance, so the walk ends once a ring lies farther
    // than the fifth key so far.
    int NearestBetas(const Particle& reference) {
        const int nB = static_cast<int>(m_beta.size());
        const int want = std::min(kCandidates, nB);
        int have = 0;
        auto offer = [&](int id) {
            if (have == want && FartherThanKey(reference, m_beta[id], m_nearest[have - 1].key))
                return;
            const Candidate c{BetaSortKey(reference, m_beta[id]), id};
            if (have == want && !Precedes(c, m_nearest[have - 1]))
                return;
            int at = have < want ? have++ : have - 1;
            for (; at > 0 && Precedes(c, m_nearest[at - 1]); --at)
                m_nearest[at] = m_nearest[at - 1];
            m_nearest[at] = c;
        };
        // The walk passes some 20 cells per beta particle's worth of area to find five; each
        // cell costs about as much as a few keys looked at.
        if (!m_keysAtLeastDistance) {
            for (int id = 0; id < nB; ++id)
                offer(id);
        } else if (nB <= kRingWalkFrom || std::int64_t(nB) * nB < kRingWalkCost * m_grid.Cells()) {
            // Nearest first: the keys of the few nearest decide, the rest lie farther than the
            // fifth key.
            m_byDistance.clear();
            for (int id = 0; id < nB; ++id) {
                const Particle& q = m_beta[std::size_t(id)];
                const std::int64_t dx = std::int64_t(q.CenterX()) - reference.CenterX();
                const std::int64_t dy = std::int64_t(q.CenterY()) - reference.CenterY();
                m_byDistance.push_back({dx * dx + dy * dy, id});
            }
            for (auto next = m_byDistance.begin(); next != m_byDistance.end(); ++next) {
                std::iter_swap(next, std::min_element(next, m_byDistance.end(),
                                                      [](const Candidate& a, const Candidate& b) {
                                                          return a.key < b.key;
                                                      }));
                if (have == want && FartherThanKey(reference, m_beta[std::size_t(next->id)],
                                                   m_nearest[have - 1].key))
                    break;
                offer(next->id);
            }
        } else {
            m_grid.ForCentresByRing(
                reference.CenterX(), reference.CenterY(),
                [&](std::int64_t distance) {
                    return have < want || distance <= m_nearest[have - 1].key;
                },
                offer);
        }
        return have;
    }

    // True when q's key for the reference is surely above `key`: a key is never below the
    // whole centre distance, so a distance of at least key + 1 tells without the key itself.
    bool FartherThanKey(const Particle& reference, const Particle& q, std::int64_t key) const {
        if (!m_keysAtLeastDistance || key >= (std::int64_t(1) << 30))
            return false;
        const std::int64_t dx = std::int64_t(q.CenterX()) - reference.CenterX();
        const std::int64_t dy = std::int64_t(q.CenterY()) - reference.CenterY();
        return dx * dx + dy * dy >= (key + 1) * (key + 1);
    }

    struct Candidate {
        std::int64_t key;
        int id;
    };
    // Ahead in the order of the current reference: its key first, then the order before it.
    bool Precedes(const Candidate& x, const Candidate& y) const {
        if (x.key != y.key)
            return x.key < y.key;
        return BeforeFrom(x.id, y.id, m_ref - 1);
    }

    bool TriedBefore(int c, const Particle& reference, std::int32_t dx, std::int32_t dy) const {
        for (int e = 0; e < c; ++e) {
            const Particle& q = m_beta[m_nearest[e].id];
            if (q.CenterX() - reference.CenterX() == dx && q.CenterY() - reference.CenterY() == dy)
                return true;
        }
        return false;
    }

    // Builds the bound of the counts once counting looks to cost more than the bound: when
    // the counts that did not beat the best (those the bound may spare), as many steps per
    // candidate so far (`steps` alpha particles the last), over the candidates of the
    // references left would take longer than filling the boxes and summing them up. The bound
    // covers the displacements twice as far as the candidates so far, and some more; a candidate
    // beyond is simply counted.
    void ConsiderBound(bool beatBest, int steps, int referencesLeft) {
        if (m_boundTried || beatBest)
            return;
        m_wastedSteps += steps;
        if (++m_wastedCounts < 4)
            return;
        const std::int64_t counting = m_wastedSteps * kCandidates * referencesLeft * kStepCost /
                                      std::max<std::int64_t>(m_candidatesSeen, 1);
        const std::int64_t reach = m_farthest + m_farthest / 2 + 8;
        const std::int64_t side = 2 * reach + 1;
        // The pairs whose boxes reach into the field, were the beta particles spread evenly
        // over the frame.
        const double share = std::min(1.0, double(side + 16) * double(side + 16) /
                                               double(kFrameWidth * kFrameHeight));
        const std::int64_t building =
            std::int64_t(kBoxCost * 3 * share * double(m_alpha.size()) * double(m_beta.size())) +
            kCellCost * side * side + kBoxCost * 8 * std::int64_t(m_alpha.size());
        if (counting > building) {
            m_boundTried = true;
            m_haveBound = m_bound.Build(m_alpha, m_beta, m_grid, reach);
        }
    }

    static std::uint64_t DisplacementKey(std::int32_t dx, std::int32_t dy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dx)) << 32) |
               static_cast<std::uint32_t>(dy);
    }

    // As Pair without onPair and reach, over the pairs of the tiles: `reach` is the reach of
    // (dx, dy). The count stops as soon as the alpha particles still to come that pass cannot
    // lift it above `bound`.
    int CountPasses(std::int32_t dx, std::int32_t dy, int reach, int bound) {
        ++m_stamp;
        const PairTiles::Tile tile = m_tiles.TileAt(dx, dy);
        const PairTiles::Entry* e = tile.begin;
        int count = 0;
        for (int reachable = reach; count + reachable > bound; --reachable) {
            while (e != tile.end && ((e->bits >> tile.bit) & 1) == 0)
                ++e;
            if (e == tile.end)
                break;
            const int a = e->alpha;
            int found = -1;
            for (; e != tile.end && e->alpha == a; ++e) {
                const int id = e->beta;
                if (((e->bits >> tile.bit) & 1) != 0 && m_usedStamp[std::size_t(id)] != m_stamp &&
                    (found < 0 || Before(id, found)))
                    found = id;
            }
            if (found >= 0) {
                m_usedStamp[std::size_t(found)] = m_stamp;
                ++count;
            }
        }
        return count;
    }

    // Pairs each alpha particle, in area order, with the first free beta particle in the
    // current order that passes either test for displacement (dx, dy). Counting stops once the
    // count can no longer exceed `bound` (a negative bound never stops). onPair, when given,
    // sees every pair made. *reach, when given and the count ran to the end, becomes the
    // number of alpha particles that pass with any beta particle, free or not: a bound on the
    // count of this displacement under every beta order.
    // `reachable`, when given, is at most how many alpha particles pass with any beta particle
    // at (dx, dy): the count stops once those still to come cannot lift it above `bound`.
    template <typename OnPair>
    int Pair(std::int32_t dx, std::int32_t dy, int bound, OnPair&& onPair, int* reach,
             int reachable = std::numeric_limits<int>::max()) {
        ++m_stamp;
        const int nA = static_cast<int>(m_alpha.size());
        int count = 0;
        int reached = 0;
        for (int i = 0; i < nA; ++i) {
            if (bound >= 0 && count + std::min(nA - i, reachable - reached) <= bound) {
                m_steps += i;
                return count;
            }
            const Particle& u = m_alpha[i];
            const std::int64_t px = static_cast<std::int64_t>(u.CenterX()) + dx;
            const std::int64_t py = static_cast<std::int64_t>(u.CenterY()) + dy;
            int found = -1;
            bool anyPass = false;
            auto consider = [&](int id) {
                const bool free = m_usedStamp[id] != m_stamp;
                if ((!free && anyPass) || id == found || !Passes(u, id, dx, dy, px, py))
                    return;
                anyPass = true;
                if (free && (found < 0 || Before(id, found)))
                    found = id;
            };
            m_grid.ForRectsAt(px, py, consider);
            m_grid.ForCentresIn(static_cast<std::int64_t>(u.left) + dx,
                                static_cast<std::int64_t>(u.top) + dy,
                                static_cast<std::int64_t>(u.right) + dx,
                                static_cast<std::int64_t>(u.bottom) + dy, consider);
            reached += anyPass;
            if (found < 0)
                continue;
            m_usedStamp[found] = m_stamp;
            ++count;
            if constexpr (!std::is_same_v<std::decay_t<OnPair>, std::nullptr_t>)
                onPair(u, m_beta[found]);
        }
        m_steps += nA;
        if (reach)
            *reach = reached;
        return count;
    }

    bool Passes(const Particle& u, int id, std::int32_t dx, std::int32_t dy, std::int64_t px,
                std::int64_t py) const {
        const Particle& b = m_beta[id];
        if (b.left <= px && px <= b.right && b.top <= py && py <= b.bottom)
            return true;
        const std::int64_t qx = static_cast<std::int64_t>(b.CenterX()) - dx;
        const std::int64_t qy = static_cast<std::int64_t>(b.CenterY()) - dy;
        return u.left <= qx && qx <= u.right && u.top <= qy && qy <= u.bottom;
    }

    static constexpr int kCandidates = 5;
    // SeedBest drops candidates by NearMap while it drops at least half of this many.
    static constexpr std::size_t kNearTrial = 64;
    // DropByBound where the NearMap marks less than this share of its field.
    static constexpr double kBoundCoverage = 0.6;
    static constexpr std::size_t kBoundFrom = 64; // candidates left; fewer are listed at once
    // MostPairs for lists up to this long (its search goes as deep as the list is long).
    static constexpr int kMostPairsUpTo = 1024;
    // From this many pairs of particles on, SearchByReach (below, SearchInTurn is as fast).
    static constexpr std::int64_t kReachSearchFrom = 4096;
    // Below this many beta particles every key is looked at; above, the ring walk unless the
    // particles are so sparse that the walk passes more cells than there are particles.
    static constexpr int kRingWalkFrom = 24;
    static constexpr std::int64_t kRingWalkCost = 25;
    // Rough costs in nanoseconds: one alpha particle of a count, one box, one cell summed.
    static constexpr std::int64_t kStepCost = 25;
    static constexpr std::int64_t kBoxCost = 3;
    static constexpr std::int64_t kCellCost = 1;

    ParticleList m_alpha;
    const ParticleList& m_beta; // ids are positions in this list (the order found)
    BetaGrid m_grid;
    NearMap m_near;
    int m_ref = 0;                          // the reference whose beta order holds
    Candidate m_nearest[kCandidates] = {};  // the current reference's candidates, in order
    std::vector<Candidate> m_byDistance;    // NearestBetas: squared centre distances
    std::vector<std::uint32_t> m_usedStamp; // used in the current pass when == m_stamp
    std::uint32_t m_stamp = 0;
    // For each displacement counted to the end: how many alpha particles it can reach at all.
    std::unordered_map<std::uint64_t, int> m_reach;
    // SearchByReach: the pairs that pass at the candidates' displacements, in storage each
    // thread keeps for its next pairs (a megabyte or two for full lists, kept rather than
    // mapped and faulted in afresh for every pair).
    PairTiles& m_tiles = ThreadTiles();
    // The bound of the counts, built when counting turns out expensive.
    DisplacementBound m_bound;
    bool m_boundTried = false;
    bool m_haveBound = false;
    int m_steps = 0;                // alpha particles looked at by all counts so far
    std::int64_t m_wastedSteps = 0; // by the counts that did not beat the best
    std::int64_t m_wastedCounts = 0;
    std::int64_t m_candidatesSeen = 0; // by SearchInTurn
    std::int64_t m_farthest = 0;       // the largest candidate displacement so far, in either axis
    // Every particle has an area, so no key lies below its centre distance (the ring walk).
    bool m_keysAtLeastDistance = true;
    // KeyOf: where each reference's row of keys begins in m_keys (kNoRow: none yet).
    static constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kMaxKeys = std::size_t(1) << 20;
    mutable std::vector<std::size_t> m_keyRow;
    mutable std::vector<std::int64_t> m_keys;
};

} // namespace

MatchOutcome MatchParticles(const ParticleList& alpha, const ParticleList& beta) {
    return Matcher(alpha, beta).Run();
}

FlowVector ComputeFlowVector(double meanDx, double meanDy, double widthMicrons,
                             double heightMicrons, double azimuth, std::uint32_t firstTime,
                             std::uint32_t secondTime) {
    // The constant is the one the measurements have always been computed with.
    constexpr double kPi = 3.14159265;
    const double a = widthMicrons * meanDx / 320.0;
    const double b = heightMicrons * meanDy / 240.0;
    double direction;
    if (a == 0.0)
        direction = b <= 0.0 ? 0.0 : 180.0;
    else if (b == 0.0)
        direction = a > 0.0 ? 90.0 : 270.0;
    else if (a < 0.0)
        direction = 180.0 - std::atan2(a, b) / kPi * 180.0;
    else
        direction = std::atan2(a, -b) / kPi * 180.0;
    FlowVector flow;
    flow.Direction = direction + azimuth;
    if (flow.Direction >= 360.0)
        flow.Direction -= 360.0;

    const std::uint32_t elapsed = secondTime - firstTime; // right across a tick wrap
    const double distance = std::sqrt(a * a + b * b);
    if (elapsed != 0)
        flow.Velocity = distance / (elapsed / 1000.0);
    else // no time between the frames: no movement is 0, any movement is beyond every limit
        flow.Velocity = distance == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    return flow;
}
