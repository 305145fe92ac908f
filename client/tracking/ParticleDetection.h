#pragma once

#include "tracking/Particle.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One binary mask of marked pixels, 320 by 240, addressed as (x, y) with y downwards. Stored
// row by row, one byte (0 or 1) a pixel: the detection's passes and the painting of the
// result image all walk it along rows.
class ParticleMask {
public:
    ParticleMask() { Clear(); }

    void Clear() { m_bits.fill(0); }
    bool Get(int x, int y) const { return m_bits[Index(x, y)] != 0; }
    void Set(int x, int y, bool on) { m_bits[Index(x, y)] = on ? 1 : 0; }
    const std::uint8_t* Row(int y) const { return m_bits.data() + Index(0, y); }
    std::uint8_t* Row(int y) { return m_bits.data() + Index(0, y); }
    // Clears every pixel inside r (right and bottom exclusive); r must lie within the frame.
    void ClearRect(const TrackRect& r);
    int CountSet() const;

private:
    static std::size_t Index(int x, int y) {
        return static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x);
    }
    std::array<std::uint8_t, kFrameWidth * kFrameHeight> m_bits;
};

// The pixels of one frame as the capture card delivers them: 16-bit words in row order with
// the rows bottom-up (word i is column i % width of row height - 1 - i / width from the top).
struct FramePixels {
    const std::uint16_t* words = nullptr;
    std::size_t count = 0; // number of words that may be read
    int width = kFrameWidth;
    int height = kFrameHeight;
};

// One bit for each of the sixteen mask bytes from p on that is set (bit i for p[i]): the
// passes over a mask skip its clear stretches sixteen pixels at a time.
inline unsigned SetBits16(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) ^ 0xFFFFu;
#else
    unsigned bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= p[i] ? 1u << i : 0u;
    return bits;
#endif
}

// Marks where the second frame grew brighter (alpha: first minus second, as a signed 16-bit
// value, below -threshold) or darker (beta: above threshold) than the first, inside the crop
// rectangle. Both masks are cleared first. Only the words that both frames hold are compared,
// and the crop rectangle is cut to the frame, so no input can make it read or write outside.
void BuildMasks(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                std::int32_t threshold, ParticleMask& alpha, ParticleMask& beta);

// How many regions the search gathers at most before it chooses: the mask's first regions
// in seed order when there are more (a mask of noise).
inline constexpr int kGatheredParticles = 16 * kMaxParticles;

// Fills `particles` (cleared first) with the bounding rectangles of the mask's regions, in the
// order of their seeds row by row. A region whose rectangle is smaller than minSize pixels is
// cleared from the mask, with whatever else lies inside it. Of more than kMaxParticles
// regions the kMaxParticles largest are kept (of equal areas the earlier seeded), still in
// seed order; the others stay in the mask.
void FindParticles(ParticleMask& mask, std::uint32_t minSize, ParticleList& particles);
