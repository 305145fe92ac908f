/*
 * Finds the one shift that pairs the most alpha particles with beta particles, as a slow
 * reference. Each alpha particle proposes shifts toward its five nearest beta candidates. Each
 * proposal is scored by a full greedy pairing pass, and the first shift with the highest count
 * wins. A last pass repeats the pairing at that shift to collect the lines and the mean movement.
 */
#pragma once

#include "tracking/ParticleMatching.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The matching done the straightforward way, test by test, as the reference that the fast
// matching must reproduce exactly. Used by the tests and, for comparison, by the benchmarks.
inline MatchOutcome OracleMatchParticles(ParticleList alpha, ParticleList beta) {
    // Largest alpha first, ties in input order, so bigger particles claim their beta partners
    // before smaller ones.
    std::stable_sort(alpha.begin(), alpha.end(),
                     [](const Particle& a, const Particle& b) { return a.Area() > b.Area(); });
    // Bounds are inclusive on all four sides, so a point on the right or bottom edge still counts
    // as inside.
    auto in = [](const Particle& p, int x, int y) {
        return p.left <= x && x <= p.right && p.top <= y && y <= p.bottom;
    };
    std::vector<char> used(beta.size());
    auto pairAll = [&](int dx, int dy, auto&& onPair) {
        std::fill(used.begin(), used.end(), 0);
        int count = 0;
        for (const Particle& u : alpha) {
            for (std::size_t j = 0; j < beta.size(); ++j) {
                const Particle& b = beta[j];
                if (used[j])
                    continue;
                // A pair holds when either centre, moved by the shift, lands in the other's
                // rectangle; each beta is taken at most once per pass.
                if (in(b, u.CenterX() + dx, u.CenterY() + dy) ||
                    in(u, b.CenterX() - dx, b.CenterY() - dy)) {
                    used[j] = 1;
                    ++count;
                    onPair(u, b);
                    break;
                }
            }
        }
        return count;
    };

    MatchOutcome out;
    int best = 0;
    for (const Particle& a : alpha) {
        auto key = [&a](const Particle& b) {
            const double dx = b.CenterX() - a.CenterX();
            const double dy = b.CenterY() - a.CenterY();
            const double d = std::sqrt(dx * dx + dy * dy);
            const double areaA = a.Area(), areaB = b.Area();
            // Distance stretched by the area mismatch, then floored: centres 5 apart with areas 9
            // and 27 give 5 × (1 + 18/36) = 7.5, so the key is 7.
            return std::floor(d * (1.0 + std::fabs(areaA - areaB) / (areaA + areaB)));
        };
        // beta keeps this order afterwards, so the final pass pairs in the order sorted for the
        // last alpha particle.
        std::stable_sort(beta.begin(), beta.end(),
                         [&key](const Particle& p, const Particle& q) { return key(p) < key(q); });
        for (std::size_t c = 0; c < std::min<std::size_t>(5, beta.size()); ++c) {
            const int dx = beta[c].CenterX() - a.CenterX();
            const int dy = beta[c].CenterY() - a.CenterY();
            const int count = pairAll(dx, dy, [](const Particle&, const Particle&) {});
            // Strictly greater, so a tie keeps the shift found first.
            if (count > best) {
                best = count;
                out.BestDx = dx;
                out.BestDy = dy;
            }
        }
    }
    double sx = 0.0, sy = 0.0;
    pairAll(out.BestDx, out.BestDy, [&](const Particle& u, const Particle& b) {
        out.Lines.push_back({u.CenterX(), u.CenterY(), b.CenterX(), b.CenterY()});
        sx += b.CenterX() - u.CenterX();
        sy += b.CenterY() - u.CenterY();
    });
    out.Matches = best;
    out.MeanDx = best > 0 ? sx / best : sx;
    out.MeanDy = best > 0 ? sy / best : sy;
    return out;
}
