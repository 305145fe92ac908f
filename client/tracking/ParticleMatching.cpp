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

class Matcher {
public:
    Matcher(const ParticleList& alpha, const ParticleList& beta)
        : m_alpha(alpha), m_beta(beta), m_grid(beta) {
        // Largest first; equal areas keep the order found.
        std::stable_sort(m_alpha.begin(), m_alpha.end(),
                         [](const Particle& a, const Particle& b) { return a.Area() > b.Area(); });
        const int n = static_cast<int>(m_beta.size());
        m_order.resize(n);
        m_rank.resize(n);
        for (int i = 0; i < n; ++i)
            m_order[i] = m_rank[i] = i;
        m_usedStamp.assign(n, 0);
        m_sortKeys.resize(n);
    }

    MatchOutcome Run() {
        MatchOutcome out;
        const int nA = static_cast<int>(m_alpha.size());
        const int nB = static_cast<int>(m_beta.size());
        const int ceiling = std::min(nA, nB); // no displacement can match more
        int best = 0;
        for (const Particle& reference : m_alpha) {
            if (nB == 0)
                continue;
            SortBeta(reference);
            if (best >= ceiling)
                continue; // only the final beta order is still needed
            const int candidates = std::min(5, nB);
            for (int c = 0; c < candidates; ++c) {
                const Particle& q = m_beta[m_order[c]];
                const std::int32_t dx = q.CenterX() - reference.CenterX();
                const std::int32_t dy = q.CenterY() - reference.CenterY();
                if (TriedBefore(c, reference, dx, dy))
                    continue; // same order, same displacement: the same count, never better
                const std::uint64_t key = DisplacementKey(dx, dy);
                const auto known = m_reach.find(key);
                if (known != m_reach.end() && known->second <= best)
                    continue; // tried under another order, and no order can make it beat best
                int reach = -1;
                const int count = Pair(dx, dy, best, nullptr, &reach);
                if (reach >= 0)
                    m_reach[key] = reach;
                if (count > best) {
                    best = count;
                    out.BestDx = dx;
                    out.BestDy = dy;
                }
            }
        }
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
    // A stable sort by key: equal keys keep their current order. Keys are distances in
    // pixels, small numbers within a frame, so a counting sort does it in two sweeps; keys
    // from particles far apart fall back to a comparison sort with the position as tie-break.
    void SortBeta(const Particle& reference) {
        const int n = static_cast<int>(m_beta.size());
        std::int64_t maxKey = 0;
        for (int pos = 0; pos < n; ++pos) {
            m_sortKeys[pos] = {BetaSortKey(reference, m_beta[m_order[pos]]), pos, m_order[pos]};
            maxKey = std::max(maxKey, m_sortKeys[pos].key);
        }
        if (maxKey < kCountingSortKeys) {
            m_keyCounts.assign(static_cast<std::size_t>(maxKey) + 2, 0);
            for (int pos = 0; pos < n; ++pos)
                ++m_keyCounts[m_sortKeys[pos].key + 1];
            for (std::size_t k = 1; k < m_keyCounts.size(); ++k)
                m_keyCounts[k] += m_keyCounts[k - 1];
            for (int pos = 0; pos < n; ++pos)
                m_order[m_keyCounts[m_sortKeys[pos].key]++] = m_sortKeys[pos].id;
        } else {
            std::sort(m_sortKeys.begin(), m_sortKeys.end(),
                      [](const SortEntry& a, const SortEntry& b) {
                          return a.key != b.key ? a.key < b.key : a.pos < b.pos;
                      });
            for (int pos = 0; pos < n; ++pos)
                m_order[pos] = m_sortKeys[pos].id;
        }
        for (int pos = 0; pos < n; ++pos)
            m_rank[m_order[pos]] = pos;
    }

    bool TriedBefore(int c, const Particle& reference, std::int32_t dx, std::int32_t dy) const {
        for (int e = 0; e < c; ++e) {
            const Particle& q = m_beta[m_order[e]];
            if (q.CenterX() - reference.CenterX() == dx && q.CenterY() - reference.CenterY() == dy)
                return true;
        }
        return false;
    }

    static std::uint64_t DisplacementKey(std::int32_t dx, std::int32_t dy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(dx)) << 32) |
               static_cast<std::uint32_t>(dy);
    }

    // Pairs each alpha particle, in area order, with the first free beta particle in the
    // current order that passes either test for displacement (dx, dy). Counting stops once the
    // count can no longer exceed `bound` (a negative bound never stops). onPair, when given,
    // sees every pair made. *reach, when given and the count ran to the end, becomes the
    // number of alpha particles that pass with any beta particle, free or not: a bound on the
    // count of this displacement under every beta order.
    template <typename OnPair>
    int Pair(std::int32_t dx, std::int32_t dy, int bound, OnPair&& onPair, int* reach) {
        ++m_stamp;
        const int nA = static_cast<int>(m_alpha.size());
        const int none = std::numeric_limits<int>::max();
        int count = 0;
        int reached = 0;
        for (int i = 0; i < nA; ++i) {
            if (bound >= 0 && count + (nA - i) <= bound)
                return count;
            const Particle& u = m_alpha[i];
            const std::int64_t px = static_cast<std::int64_t>(u.CenterX()) + dx;
            const std::int64_t py = static_cast<std::int64_t>(u.CenterY()) + dy;
            int found = none;
            bool anyPass = false;
            auto consider = [&](int id) {
                const bool wanted = m_rank[id] < found && m_usedStamp[id] != m_stamp;
                if ((!wanted && anyPass) || !Passes(u, id, dx, dy, px, py))
                    return;
                anyPass = true;
                if (wanted)
                    found = m_rank[id];
            };
            m_grid.ForRectsAt(px, py, consider);
            m_grid.ForCentresIn(static_cast<std::int64_t>(u.left) + dx,
                                static_cast<std::int64_t>(u.top) + dy,
                                static_cast<std::int64_t>(u.right) + dx,
                                static_cast<std::int64_t>(u.bottom) + dy, consider);
            reached += anyPass;
            if (found == none)
                continue;
            const int id = m_order[found];
            m_usedStamp[id] = m_stamp;
            ++count;
            if constexpr (!std::is_same_v<std::decay_t<OnPair>, std::nullptr_t>)
                onPair(u, m_beta[id]);
        }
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

    ParticleList m_alpha;
    const ParticleList& m_beta; // ids are positions in this list (the order found)
    BetaGrid m_grid;
    std::vector<int> m_order;               // ids in the current beta order
    std::vector<int> m_rank;                // position of each id in m_order
    std::vector<std::uint32_t> m_usedStamp; // used in the current pass when == m_stamp
    std::uint32_t m_stamp = 0;
    struct SortEntry {
        std::int64_t key;
        int pos; // current position: breaks ties, so equal keys keep their order
        int id;
    };
    std::vector<SortEntry> m_sortKeys;
    // For each displacement counted to the end: how many alpha particles it can reach at all.
    std::unordered_map<std::uint64_t, int> m_reach;
    static constexpr std::int64_t kCountingSortKeys = 4096;
    std::vector<int> m_keyCounts;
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
