#pragma once

#include <cstdint>

// How a frame pair is measured. Particles: the difference method, which marks where the
// picture grew brighter and darker, finds the particles there and the displacement that
// pairs most of them. Correlation: the shift of the whole crop between the two frames, from
// the peak of their cross-correlation, to a fraction of a pixel.
enum class MeasureMethod : std::int32_t { Particles = 0, Correlation = 1 };

// Whether the particles are darker than the water around them (the usual case) or brighter.
// A dark particle leaves a brighter place (alpha) and arrives at a darker one (beta); a
// bright particle does the opposite, so the difference method reads its displacement from
// beta to alpha.
enum class ParticleTone : std::int32_t { Dark = 0, Bright = 1 };

inline ParticleTone OtherTone(ParticleTone tone) {
    return tone == ParticleTone::Dark ? ParticleTone::Bright : ParticleTone::Dark;
}
