#include "tracking/ParticleDetection.h"

#include <algorithm>
#include <bit>
#include <vector>

TrackRect ClampToFrame(const TrackRect& r) {
    TrackRect c;
    c.left = std::clamp(r.left, 0, kFrameWidth);
    c.right = std::clamp(r.right, c.left, kFrameWidth);
    c.top = std::clamp(r.top, 0, kFrameHeight);
    c.bottom = std::clamp(r.bottom, c.top, kFrameHeight);
    return c;
}

void ParticleMask::ClearRect(const TrackRect& r) {
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(Row(y) + r.left, Row(y) + r.right, std::uint8_t{0});
}

int ParticleMask::CountSet() const {
    return static_cast<int>(std::count(m_bits.begin(), m_bits.end(), std::uint8_t{1}));
}

namespace {

// The bounds a signed 16-bit difference d is compared with: darker when d > upper, brighter
// when d < lower and not darker. Bounds beyond the 16-bit range are cut to it, with a flag for
// the one case the cut range cannot express: every difference is above an upper bound below
// -32768. (A lower bound above 32767 cut to 32767 misses only the difference 32767, which is
// then darker: such a bound comes from a threshold below -32767.)
struct MaskBounds {
    std::int16_t upper;
    std::int16_t lower;
    bool allDarker;

    MaskBounds(int upperBound, int lowerBound)
        : upper(static_cast<std::int16_t>(std::clamp(upperBound, -32768, 32767))),
          lower(static_cast<std::int16_t>(std::clamp(lowerBound, -32768, 32767))),
          allDarker(upperBound < -32768) {}
};

// Marks the pixels x0 to x1 - 1 of one row, one byte (0 or 1) each.
void MarkRun(const std::uint16_t* f, const std::uint16_t* s, int x0, int x1, const MaskBounds& m,
             std::uint8_t* a, std::uint8_t* b) {
    int x = x0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: 16-bit differences (wrapping, as the words' difference read
    // as a signed value), compared and packed into bytes of 0 or 1.
    const __m128i upper = _mm_set1_epi16(m.upper);
    const __m128i lower = _mm_set1_epi16(m.lower);
    const __m128i allDarker = _mm_set1_epi16(m.allDarker ? -1 : 0);
    const __m128i one = _mm_set1_epi8(1);
    const auto darkerAndBrighter = [&](int at, __m128i& darker, __m128i& brighter) {
        const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + at)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)));
        darker = _mm_or_si128(_mm_cmpgt_epi16(d, upper), allDarker);
        brighter = _mm_andnot_si128(darker, _mm_cmplt_epi16(d, lower));
    };
    for (; x + 16 <= x1; x += 16) {
        __m128i darkLo, brightLo, darkHi, brightHi;
        darkerAndBrighter(x, darkLo, brightLo);
        darkerAndBrighter(x + 8, darkHi, brightHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x),
                         _mm_and_si128(_mm_packs_epi16(darkLo, darkHi), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + x),
                         _mm_and_si128(_mm_packs_epi16(brightLo, brightHi), one));
    }
#endif
    for (; x < x1; ++x) {
        const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[x] - s[x]));
        const bool darker = m.allDarker || d > m.upper;
        b[x] = darker;
        a[x] = !darker && d < m.lower;
    }
}

} // namespace

void BuildMasks(const FramePixels& first, const FramePixels& second, const TrackRect& crop,
                std::int32_t threshold, ParticleMask& alpha, ParticleMask& beta) {
    const int width = first.width;
    const int height = first.height;
    const bool readable = width > 0 && height > 0 && first.words && second.words;
    const TrackRect area = ClampToFrame(crop);
    const std::size_t count = std::min(first.count, second.count);
    // A difference is a signed 16-bit value, so bounds beyond that range act like the nearest
    // value just outside it; cut so, they fit an int and no threshold overflows when negated.
    const auto cut = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, -32769, 32768));
    };
    const MaskBounds bounds(cut(threshold), cut(-static_cast<std::int64_t>(threshold)));

    // Row r of the bitmap is row height - 1 - r of the masks; only the rows and columns that
    // fall inside the crop rectangle and that both frames hold are compared. Every other pixel
    // is cleared, each pixel of both masks written once.
    for (int y = 0; y < kFrameHeight; ++y) {
        std::uint8_t* a = alpha.Row(y);
        std::uint8_t* b = beta.Row(y);
        int x0 = 0;
        int x1 = 0; // the pixels compared: x0 to x1 - 1
        const std::int64_t row = static_cast<std::int64_t>(height) - 1 - y;
        const std::int64_t rowStart = row * width;
        if (readable && y >= area.top && y < area.bottom && row >= 0 &&
            rowStart < static_cast<std::int64_t>(count)) {
            const std::int64_t held = static_cast<std::int64_t>(count) - rowStart;
            x0 = area.left;
            x1 = std::max(x0, static_cast<int>(std::min<std::int64_t>({area.right, width, held})));
            MarkRun(first.words + rowStart, second.words + rowStart, x0, x1, bounds, a, b);
        }
        std::fill(a, a + x0, std::uint8_t{0});
        std::fill(b, b + x0, std::uint8_t{0});
        std::fill(a + x1, a + kFrameWidth, std::uint8_t{0});
        std::fill(b + x1, b + kFrameWidth, std::uint8_t{0});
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

// The first set pixel of the row at or after x, or kFrameWidth; skips clear pixels sixteen at
// a time, since most of a mask is clear.
int NextSet(const std::uint8_t* row, int x) {
    for (; x + 16 <= kFrameWidth; x += 16)
        if (const unsigned set = SetBits16(row + x); set != 0)
            return x + std::countr_zero(set);
    while (x < kFrameWidth && !row[x])
        ++x;
    return x;
}

// Whether the row holds no set pixel: most rows of a mask hold none.
bool RowClear(const std::uint8_t* row) {
#if defined(__SSE2__)
    static_assert(kFrameWidth % 16 == 0);
    __m128i any = _mm_setzero_si128();
    for (int x = 0; x < kFrameWidth; x += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
    return NextSet(row, 0) == kFrameWidth;
#endif
}

// Columns of one row, one bit each.
class ColumnSet {
public:
    void Clear() { m_words.fill(0); }
    bool Has(int x) const { return (m_words[Word(x)] >> (x % 64) & 1u) != 0; }
    // Adds the columns left to right - 1.
    void Add(int left, int right) {
        for (int x = left; x < right;) {
            const int end = std::min(right, (x / 64 + 1) * 64);
            const int n = end - x;
            const std::uint64_t bits = n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1);
            m_words[Word(x)] |= bits << (x % 64);
            x = end;
        }
    }

private:
    static std::size_t Word(int x) { return static_cast<std::size_t>(x / 64); }
    std::array<std::uint64_t, (kFrameWidth + 63) / 64> m_words{};
};

// Keeps the kMaxParticles largest particles (of equal areas the earlier seeded), in their
// seed order: a crop full of particles is then measured all over, by the particles that
// show best in both frames, not in a strip of its first rows.
void KeepLargest(ParticleList& particles) {
    if (particles.size() <= static_cast<std::size_t>(kMaxParticles))
        return;
    std::vector<std::size_t> order(particles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&particles](std::size_t a, std::size_t b) {
        return particles[a].Area() > particles[b].Area();
    });
    order.resize(static_cast<std::size_t>(kMaxParticles));
    std::sort(order.begin(), order.end());
    ParticleList kept;
    kept.reserve(order.size());
    for (const std::size_t i : order)
        kept.push_back(particles[i]);
    particles = std::move(kept);
}

} // namespace

void FindParticles(ParticleMask& mask, std::uint32_t minSize, ParticleList& particles) {
    particles.clear();
    particles.reserve(kMaxParticles);
    // Which columns of the current row lie inside a particle already found: such positions
    // are never seeds.
    ColumnSet covered;
    auto cover = [&covered](const TrackRect& p) { covered.Add(p.left, p.right); };
    // The particles that still reach the current row: only they can cover its columns.
    std::vector<TrackRect> reaching;
    for (int y0 = 0; y0 < kFrameHeight; ++y0) {
        const std::uint8_t* row = mask.Row(y0);
        if (RowClear(row))
            continue; // no seed
        const int first = NextSet(row, 0);
        covered.Clear();
        std::erase_if(reaching, [y0](const TrackRect& p) { return p.bottom <= y0; });
        for (const TrackRect& p : reaching)
            cover(p);
        for (int x0 = first; x0 < kFrameWidth; x0 = NextSet(row, x0 + 1)) {
            if (covered.Has(x0))
                continue;
            const TrackRect region = GrowRegion(mask, x0, y0);
            if (static_cast<std::uint64_t>(region.Area()) >= minSize) {
                particles.push_back(region);
                reaching.push_back(region);
                cover(region); // it spans row y0
            } else {
                mask.ClearRect(region);
            }
            if (particles.size() >= static_cast<std::size_t>(kGatheredParticles))
                break;
        }
        if (particles.size() >= static_cast<std::size_t>(kGatheredParticles))
            break;
    }
    KeepLargest(particles);
}
