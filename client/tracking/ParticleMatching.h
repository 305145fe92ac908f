#pragma once

#include "tracking/Particle.h"

#include <cstdint>
#include <vector>

// A movement line of the result image: from the centre of an alpha particle to the centre of
// the beta particle it was paired with.
struct MovementLine {
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    friend bool operator==(const MovementLine&, const MovementLine&) = default;
};

struct MatchOutcome {
    std::int32_t Matches = 0; // match count of the chosen displacement
    std::int32_t BestDx = 0;  // the chosen displacement in pixels
    std::int32_t BestDy = 0;
    double MeanDx = 0.0; // mean displacement of the pairs, pixels
    double MeanDy = 0.0;
    std::vector<MovementLine> Lines; // one per pair of the second pass, in pairing order
};

// Finds the displacement that carries the most alpha particles onto beta particles and the
// mean displacement of the pairs it matches.
//
// The alpha particles are taken largest first (equal areas in the order given). For each of
// them in turn the beta list is re-sorted by distance weighted with the size difference
// (equal keys keep their current order), and the displacements to its five best beta
// particles are tried; a displacement counts the alpha particles that find a beta particle
// still free, the first one in the current beta order whose rectangle (right and bottom
// inclusive) holds the shifted alpha centre or whose centre, shifted back, lies in the alpha
// rectangle. The first displacement with the highest count wins. A second pass with that
// displacement over the final beta order pairs the particles again, and the sums of the pairs'
// displacements divided by the winning count give the mean.
//
// The work is done with a grid index over the beta particles: the five best beta particles of
// a reference come from a walk of its rings of cells, the beta order is never sorted whole
// (only the few particles a test compares are put in order), a count stops as soon as it can
// no longer beat the best one, and when counting turns out expensive an upper bound of every
// near displacement's count (the pairs that pass with it) spares the counts that cannot win.
// So a dense pair costs well under a millisecond rather than the straightforward procedure's
// tens of millions of tests; the outcome is the same in every respect. Particles may lie
// anywhere, but the index is sized to the beta particles' extent.
MatchOutcome MatchParticles(const ParticleList& alpha, const ParticleList& beta);

// The flow vector of a mean displacement.
struct FlowVector {
    double Direction = 0.0; // degrees clockwise from the top of the picture, plus azimuth
    double Velocity = 0.0;  // micrometres per second
};

// widthMicrons and heightMicrons are the field of view of the 320 columns and 240 rows; the
// time between the frames is secondTime - firstTime in wrapping 32-bit millisecond ticks.
FlowVector ComputeFlowVector(double meanDx, double meanDy, double widthMicrons,
                             double heightMicrons, double azimuth, std::uint32_t firstTime,
                             std::uint32_t secondTime);

// The beta sort key against alpha particle `a`: the centre distance, weighted by how much the
// areas differ, rounded down.
std::int64_t BetaSortKey(const Particle& a, const Particle& b);
