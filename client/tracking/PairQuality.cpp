#include "tracking/PairQuality.h"

#include "tracking/BrightnessMatch.h"
#include "tracking/Correlation.h"
#include "tracking/ParticleMatching.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Trial displacements come from this many of the largest alpha particles: enough that a
// repeating pattern shows its other periods, few enough to stay quick.
constexpr std::size_t kReferences = 24;
constexpr std::size_t kCandidates = 5; // per reference, as the matching takes them

// The beta particles bucketed by 16-pixel cells of the frame: each rectangle (right and
// bottom inclusive) in every cell it touches, the cells' lists one after the other in one
// array. Particles beyond the frame go to its border cells, so that no input indexes outside.
class Cells {
public:
    explicit Cells(const ParticleList& beta) : m_beta(beta) {
        // Counted first, then placed: each cell's list starts where the previous one ends.
        m_start.fill(0);
        EachCell(beta, [this](std::size_t, int cell) { ++m_start[std::size_t(cell) + 1]; });
        for (std::size_t c = 1; c < m_start.size(); ++c)
            m_start[c] += m_start[c - 1];
        m_ids.resize(m_start.back());
        std::array<std::uint32_t, kCells> placed{};
        EachCell(beta, [this, &placed](std::size_t i, int cell) {
            const auto c = std::size_t(cell);
            m_ids[m_start[c] + placed[c]++] = std::uint32_t(i);
        });
    }

    // Whether the alpha particle u, moved by (dx, dy), meets a beta particle: its centre in
    // the beta rectangle, or the beta centre inside the moved rectangle.
    bool Meets(const Particle& u, std::int32_t dx, std::int32_t dy) const {
        const Particle moved{u.left + dx, u.top + dy, u.right + dx, u.bottom + dy};
        const std::int32_t cx = u.CenterX() + dx, cy = u.CenterY() + dy;
        for (int r = Row(moved.top); r <= Row(moved.bottom); ++r)
            for (int c = Col(moved.left); c <= Col(moved.right); ++c) {
                const auto cell = std::size_t(r * kCols + c);
                for (std::uint32_t k = m_start[cell]; k < m_start[cell + 1]; ++k) {
                    const Particle& b = m_beta[m_ids[k]];
                    if (b.Touches(cx, cy) || moved.Touches(b.CenterX(), b.CenterY()))
                        return true;
                }
            }
        return false;
    }

private:
    static constexpr int kSide = 16;
    static constexpr int kCols = kFrameWidth / kSide;
    static constexpr int kRows = kFrameHeight / kSide;
    static constexpr std::size_t kCells = std::size_t(kCols * kRows);
    static int Col(std::int64_t x) {
        return int(std::clamp<std::int64_t>(x / kSide, 0, kCols - 1));
    }
    static int Row(std::int64_t y) {
        return int(std::clamp<std::int64_t>(y / kSide, 0, kRows - 1));
    }
    // Calls f(particle index, cell) for every cell each particle touches.
    template <typename F> static void EachCell(const ParticleList& beta, F&& f) {
        for (std::size_t i = 0; i < beta.size(); ++i) {
            const Particle& b = beta[i];
            for (int r = Row(b.top); r <= Row(b.bottom); ++r)
                for (int c = Col(b.left); c <= Col(b.right); ++c)
                    f(i, r * kCols + c);
        }
    }

    const ParticleList& m_beta;
    std::array<std::uint32_t, kCells + 1> m_start;
    std::vector<std::uint32_t> m_ids;
};

// The same test on two bit planes over the frame's points (columns 0 to 320 and rows 0 to
// 240, so that a rectangle's touching edge fits): the points some beta rectangle touches, and
// the beta centres. A test is then a bit or a few words, not a walk over cells; it serves
// lists that lie within the frame, as the detection makes them.
class Planes {
public:
    static bool Fits(const ParticleList& list) {
        return std::all_of(list.begin(), list.end(), [](const Particle& p) {
            return 0 <= p.left && p.left <= p.right && p.right <= kFrameWidth && 0 <= p.top &&
                   p.top <= p.bottom && p.bottom <= kFrameHeight;
        });
    }

    // `beta` must fit (Fits).
    explicit Planes(const ParticleList& beta) {
        m_touched.fill(0);
        m_centres.fill(0);
        for (const Particle& b : beta) {
            for (int y = b.top; y <= b.bottom; ++y)
                SetSpan(m_touched, y, b.left, b.right);
            SetSpan(m_centres, b.CenterY(), b.CenterX(), b.CenterX());
        }
    }

    // `u` must fit; (dx, dy) any displacement between two points of the frame.
    bool Meets(const Particle& u, std::int32_t dx, std::int32_t dy) const {
        const std::int32_t cx = u.CenterX() + dx, cy = u.CenterY() + dy;
        if (0 <= cx && cx <= kFrameWidth && 0 <= cy && cy <= kFrameHeight &&
            (m_touched[Word(cx, cy)] >> (cx % 64) & 1u) != 0)
            return true;
        const int left = std::max(u.left + dx, 0), right = std::min(u.right + dx, kFrameWidth);
        const int top = std::max(u.top + dy, 0), bottom = std::min(u.bottom + dy, kFrameHeight);
        if (left > right)
            return false;
        if (left / 64 == right / 64) { // most particles: one word of each row
            const std::uint64_t bits = Bits(left, right);
            for (int y = top; y <= bottom; ++y)
                if ((m_centres[Word(left, y)] & bits) != 0)
                    return true;
            return false;
        }
        for (int y = top; y <= bottom; ++y)
            if (AnyIn(m_centres, y, left, right))
                return true;
        return false;
    }

private:
    static constexpr int kWords = (kFrameWidth + 1 + 63) / 64; // per row
    using Plane = std::array<std::uint64_t, std::size_t(kWords*(kFrameHeight + 1))>;
    static std::size_t Word(int x, int y) { return std::size_t(y * kWords + x / 64); }
    // The bits of columns x0 to x1 (inclusive) that lie in the word holding column x0.
    static std::uint64_t Bits(int x0, int x1) {
        const int n = std::min(x1, x0 / 64 * 64 + 63) - x0 + 1;
        return (n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1) << (x0 % 64);
    }
    static void SetSpan(Plane& plane, int y, int x0, int x1) {
        for (int x = x0; x <= x1; x = x / 64 * 64 + 64)
            plane[Word(x, y)] |= Bits(x, x1);
    }
    static bool AnyIn(const Plane& plane, int y, int x0, int x1) {
        for (int x = x0; x <= x1; x = x / 64 * 64 + 64)
            if ((plane[Word(x, y)] & Bits(x, x1)) != 0)
                return true;
        return false;
    }

    Plane m_touched;
    Plane m_centres;
};

// The alpha particles that meet a beta particle moved by (dx, dy) (by `Test`, Cells or
// Planes); once the count can no longer exceed `atMost`, it stops there and returns at most
// that.
template <typename Test>
int PlainCount(const ParticleList& alpha, const Test& test, std::int32_t dx, std::int32_t dy,
               int atMost = -1) {
    int n = 0;
    int left = int(alpha.size());
    for (const Particle& u : alpha) {
        if (n + left <= atMost)
            break;
        --left;
        n += test.Meets(u, dx, dy) ? 1 : 0;
    }
    return n;
}

} // namespace

double MeanParticleSide(const ParticleList& alpha, const ParticleList& beta) {
    double sum = 0.0;
    for (const ParticleList* list : {&alpha, &beta})
        for (const Particle& p : *list)
            sum += std::max(p.right - p.left, p.bottom - p.top);
    const std::size_t n = alpha.size() + beta.size();
    return n ? sum / double(n) : 0.0;
}

const char* VerdictName(PairVerdict verdict) {
    switch (verdict) {
    case PairVerdict::Resolved:
        return "resolved";
    case PairVerdict::NoShift:
        return "no shift";
    case PairVerdict::NoAgreement:
        return "no agreement";
    case PairVerdict::Ambiguous:
        return "ambiguous";
    }
    return "resolved";
}

PairVerdict JudgeCorrelation(bool found, bool identical, double shiftPixels, double peakRatio,
                             int agreeing, int windows) {
    if (!found || identical || !(shiftPixels >= CorrelationLimits::kMinShiftPixels))
        return PairVerdict::NoShift;
    if (4 * agreeing < windows)
        return PairVerdict::NoAgreement;
    if (!(peakRatio >= CorrelationLimits::kMinPeakRatio))
        return PairVerdict::Ambiguous;
    return PairVerdict::Resolved;
}

PairVerdict JudgeParticles(int matches, double matchRatio, int alphaCount, int betaCount) {
    if (matches <= 0)
        return PairVerdict::NoShift;
    if (matchRatio >= PairLimits::kMinMatchRatio)
        return PairVerdict::Resolved;
    return 2 * matches < std::min(alphaCount, betaCount) ? PairVerdict::NoAgreement
                                                         : PairVerdict::Ambiguous;
}

namespace {

template <typename Test>
RunnerUp CountRunnerUp(const ParticleList& alpha, const ParticleList& beta, const Test& cells,
                       std::int32_t dx, std::int32_t dy) {
    RunnerUp result;
    result.chosen = PlainCount(alpha, cells, dx, dy);
    // Displacements within a particle side of the chosen one still pass its tests.
    const double near = std::max(2.0, MeanParticleSide(alpha, beta));
    std::vector<std::size_t> order(alpha.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::size_t refs = std::min(kReferences, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(refs), order.end(),
                      [&alpha](std::size_t a, std::size_t b) {
                          return alpha[a].Area() > alpha[b].Area() ||
                                 (alpha[a].Area() == alpha[b].Area() && a < b);
                      });
    std::vector<std::pair<std::int64_t, std::size_t>> keyed(beta.size());
    // Several references often propose the same displacement: each is counted once.
    std::vector<std::pair<std::int32_t, std::int32_t>> counted;
    counted.reserve(refs * kCandidates);
    for (std::size_t r = 0; r < refs; ++r) {
        const Particle& a = alpha[order[r]];
        for (std::size_t i = 0; i < beta.size(); ++i)
            keyed[i] = {BetaSortKey(a, beta[i]), i};
        const std::size_t k = std::min(kCandidates, keyed.size());
        std::partial_sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(k), keyed.end());
        for (std::size_t c = 0; c < k; ++c) {
            const Particle& q = beta[keyed[c].second];
            const std::int32_t tx = q.CenterX() - a.CenterX(), ty = q.CenterY() - a.CenterY();
            if (std::abs(tx - dx) <= near && std::abs(ty - dy) <= near)
                continue;
            if (std::find(counted.begin(), counted.end(), std::pair{tx, ty}) != counted.end())
                continue;
            counted.emplace_back(tx, ty);
            // Only a count above the best so far changes it.
            result.best = std::max(result.best, PlainCount(alpha, cells, tx, ty, result.best));
        }
    }
    return result;
}

} // namespace

RunnerUp RunnerUpMatches(const ParticleList& alpha, const ParticleList& beta, std::int32_t dx,
                         std::int32_t dy) {
    if (alpha.empty() || beta.empty())
        return {};
    // Trial displacements run between points of the frame when both lists lie in it.
    if (Planes::Fits(alpha) && Planes::Fits(beta) && std::abs(dx) <= kFrameWidth &&
        std::abs(dy) <= kFrameHeight)
        return CountRunnerUp(alpha, beta, Planes(beta), dx, dy);
    return CountRunnerUp(alpha, beta, Cells(beta), dx, dy);
}

double ToneEvidence(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                    const Grounds& grounds, const ParticleList& alpha, const ParticleList& beta,
                    const ParticleMask& alphaMask, const ParticleMask& betaMask, int* pixels) {
    *pixels = 0;
    const double ground1 = grounds.first;
    const double ground2 = grounds.second;
    if (ground1 < 0.0 || ground2 < 0.0)
        return 0.0;
    const TrackRect area = ClampToFrame(crop);
    double dark = 0.0, bright = 0.0;
    // On the alpha mask the first frame is the darker one, on the beta mask the second.
    const auto weigh = [&](const ParticleList& list, const ParticleMask& mask, bool alphaSide) {
        for (const Particle& p : list) {
            const TrackRect r = ClampToFrame(
                {std::max(p.left, area.left), std::max(p.top, area.top),
                 std::min(p.right + 1, area.right), std::min(p.bottom + 1, area.bottom)});
            for (int y = r.top; y < r.bottom; ++y) {
                int columns1 = 0, columns2 = 0;
                const std::uint16_t* row1 = BrightnessMatch::RowWords(first, y, &columns1);
                const std::uint16_t* row2 = BrightnessMatch::RowWords(second, y, &columns2);
                const std::uint8_t* marks = mask.Row(y);
                const int end = std::min({r.right, columns1, columns2});
                for (int x = r.left; x < end; ++x) {
                    if (!marks[x])
                        continue;
                    const double l1 = BrightnessMatch::Luminance(row1[x]) - ground1;
                    const double l2 = BrightnessMatch::Luminance(row2[x]) - ground2;
                    const double darker = alphaSide ? -l1 : -l2; // a dark particle there
                    const double brighter = alphaSide ? l2 : l1; // a bright one in the other
                    dark += darker;
                    bright += brighter;
                    ++*pixels;
                }
            }
        }
    };
    weigh(alpha, alphaMask, true);
    weigh(beta, betaMask, false);
    const double total = std::fabs(dark) + std::fabs(bright);
    return total > 0.0 ? (dark - bright) / total : 0.0;
}

bool OtherToneFits(ParticleTone tone, double evidence, int pixels) {
    if (pixels < PairLimits::kToneLeastPixels)
        return false;
    return tone == ParticleTone::Dark ? evidence < -PairLimits::kToneMargin
                                      : evidence > PairLimits::kToneMargin;
}
