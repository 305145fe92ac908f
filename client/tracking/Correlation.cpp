#include "tracking/Correlation.h"

#include "tracking/BrightnessMatch.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace {

constexpr int kBackgroundRadius = 6;       // the local mean is taken over 13 by 13 pixels
constexpr int kWindowSide = 80;            // sub-windows of about this size
constexpr int kRefinements = 6;            // at most this many fits after the first
constexpr double kSettled = 0.002;         // pixels: a fit that moves less ends the refinement
constexpr int kPeakExclusion = 3;          // the second peak lies at least this far from the first
constexpr float kTextureDeviations = 3.0f; // see SuppressTexture
constexpr float kParticleCap = 2.0f;       // ... and the cap, in those limits
// Sparse particles keep a quarter or more of the picture's energy beyond the limit, a
// picture full of particles a few percent or less (generated textures of 60 to 6000).
constexpr double kMinKeptEnergy = 0.1;

// Four floats that GCC and Clang keep in one vector register (SSE on x86-64, NEON on ARM):
// each lane is computed exactly as the same steps on single floats would compute it, so
// the loops below give the same sums as plain loops over four lanes, only faster.
using Float4 = float __attribute__((vector_size(16)));
using Bits4 = std::int32_t __attribute__((vector_size(16))); // the same four as bits

constexpr Bits4 kSignBit = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};

Float4 Abs4(Float4 v) {
    return Float4(Bits4(v) & ~kSignBit);
}

Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
using RealBuffer = std::unique_ptr<float[], FftwFree>;
using ComplexBuffer = std::unique_ptr<fftwf_complex[], FftwFree>;

// The plans of one picture size: both pictures of a pair to their half spectra in one call
// (the second picture and spectrum follow the first in the same buffer), and one half
// spectrum back. They are executed on each correlator's own buffers (FFTW's new-array
// execute functions, which are thread-safe); all buffers come from fftwf_alloc, so they are
// aligned as the arrays they were planned on.
//
// The forward spectra's rows are padded to whole multiples of four values, so that every row
// starts aligned for vectors: FFTW then transforms the columns in place, several at once,
// instead of copying them out and back (the same sums, 15 % faster at 320 by 240).
std::size_t SpectrumColumns(int w) {
    return (std::size_t(w / 2 + 1) + 3) / 4 * 4;
}

struct Plans {
    fftwf_plan forwardPair = nullptr;
    fftwf_plan backward = nullptr;
};

// FFTW's planner is not thread-safe: plans are made and destroyed under this lock.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

struct PlansFree {
    void operator()(Plans* p) const {
        const std::lock_guard<std::mutex> lock(PlannerLock());
        if (p->forwardPair)
            fftwf_destroy_plan(p->forwardPair);
        if (p->backward)
            fftwf_destroy_plan(p->backward);
        delete p;
    }
};
using SharedPlans = std::shared_ptr<const Plans>;

// The plans for w by h, made once per process and shared by every correlator: planning costs
// far more than a correlation. A crop's and its sub-windows' sizes are a handful per run; the
// cache keeps the first kCachedSizes sizes it meets, and a size beyond them gets plans that
// live as long as the correlators using them.
SharedPlans PlansFor(int w, int h) {
    constexpr std::size_t kCachedSizes = 64;
    static std::mutex cacheLock;
    static std::map<std::pair<int, int>, SharedPlans> cache;
    const std::lock_guard<std::mutex> guard(cacheLock);
    if (const auto found = cache.find({w, h}); found != cache.end())
        return found->second;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const std::size_t padded = std::size_t(h) * SpectrumColumns(w);
    const RealBuffer real(fftwf_alloc_real(2 * n));
    const ComplexBuffer spectrum(fftwf_alloc_complex(2 * padded));
    std::unique_ptr<Plans, PlansFree> plans(new Plans);
    {
        const std::lock_guard<std::mutex> lock(PlannerLock());
        const int dims[2] = {h, w};
        const int spectrumDims[2] = {h, int(SpectrumColumns(w))};
        plans->forwardPair = fftwf_plan_many_dft_r2c(2, dims, 2, real.get(), nullptr, 1, int(n),
                                                     spectrum.get(), spectrumDims, 1, int(padded),
                                                     FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        plans->backward = fftwf_plan_dft_c2r_2d(h, w, spectrum.get(), real.get(), FFTW_ESTIMATE);
    }
    SharedPlans shared(std::move(plans));
    if (cache.size() < kCachedSizes)
        cache.emplace(std::pair{w, h}, shared);
    return shared;
}

// A pair of real pictures of w by h, their half spectra and cross-spectrum, and the
// correlation.
class Transform {
public:
    void Resize(int w, int h) {
        if (w == m_w && h == m_h)
            return;
        m_w = w;
        m_h = h;
        const std::size_t n = std::size_t(w) * std::size_t(h);
        const std::size_t half = HalfSize();
        m_pictures.reset(fftwf_alloc_real(2 * n));
        m_out.reset(fftwf_alloc_real(n));
        m_spectra.reset(fftwf_alloc_complex(2 * std::size_t(h) * SpectrumColumns(w)));
        m_x.reset(fftwf_alloc_real(2 * half));
        m_scratch.reset(fftwf_alloc_complex(half));
        m_plans = PlansFor(w, h);
    }

    int W() const { return m_w; }
    int H() const { return m_h; }
    std::size_t HalfSize() const { return std::size_t(m_h) * std::size_t(m_w / 2 + 1); }
    float* A() { return m_pictures.get(); }
    float* B() { return m_pictures.get() + std::size_t(m_w) * std::size_t(m_h); }
    const float* Out() const { return m_out.get(); }

    // The correlation of A and B into Out(): the value at shift (sx, sy), sum over p of
    // A(p) * B(p + s), is found at index (sy mod h) * w + (sx mod w); see At(). With
    // `keepSpectrum` the cross-spectrum stays for Around() (the inverse transform consumes
    // its input), its real parts first, then its imaginary parts.
    //
    // A and B come as Prepare() leaves them, with their means and with `scale` the product
    // of their scales: the cross-spectrum's constant term, which is all that the means add,
    // becomes 0, and the rest is scaled. So the correlation is that of the pictures without
    // their means and at unit energy, without a pass over them for it.
    void Correlate(bool keepSpectrum, float scale) {
        fftwf_execute_dft_r2c(m_plans->forwardPair, m_pictures.get(), m_spectra.get());
        const std::size_t half = HalfSize();
        const std::size_t cols = std::size_t(m_w / 2 + 1);
        const std::size_t stride = SpectrumColumns(m_w);
        for (std::size_t j = 0; j < std::size_t(m_h); ++j) {
            const fftwf_complex* fa = m_spectra.get() + j * stride;
            const fftwf_complex* fb = fa + std::size_t(m_h) * stride;
            fftwf_complex* s = m_scratch.get() + j * cols;
            if (keepSpectrum) {
                float* xr = m_x.get() + j * cols;
                float* xi = xr + half;
                for (std::size_t k = 0; k < cols; ++k) {
                    const float ar = fa[k][0], ai = fa[k][1], br = fb[k][0], bi = fb[k][1];
                    s[k][0] = xr[k] = (ar * br + ai * bi) * scale;
                    s[k][1] = xi[k] = (ar * bi - ai * br) * scale;
                }
            } else {
                for (std::size_t k = 0; k < cols; ++k) {
                    const float ar = fa[k][0], ai = fa[k][1], br = fb[k][0], bi = fb[k][1];
                    s[k][0] = (ar * br + ai * bi) * scale;
                    s[k][1] = (ar * bi - ai * br) * scale;
                }
            }
        }
        fftwf_complex* s = m_scratch.get();
        s[0][0] = s[0][1] = 0.0f;
        if (keepSpectrum)
            m_x[0] = m_x[half] = 0.0f;
        fftwf_execute_dft_c2r(m_plans->backward, s, m_out.get());
    }

    // The correlation, as Correlate() gives it, at the fractional shift (sx, sy) and
    // one pixel either way along x and y: straight from the spectrum, five sums instead of a
    // whole inverse transform. Order: centre, left, right, up, down.
    std::array<double, 5> Around(double sx, double sy) {
        const int cols = m_w / 2 + 1;
        const double tau = 2.0 * std::numbers::pi;
        m_ex.resize(std::size_t(cols) * 3);
        m_ey.resize(std::size_t(m_h) * 3);
        for (int i = 0; i < cols; ++i) {
            // Columns 1 to w/2 - 1 stand for their mirror images too.
            const float weight = (i == 0 || 2 * i == m_w) ? 1.0f : 2.0f;
            for (int o = -1; o <= 1; ++o)
                m_ex[std::size_t(i) * 3 + std::size_t(o + 1)] =
                    std::polar(weight, float(tau * i * (sx + o) / m_w));
        }
        for (int j = 0; j < m_h; ++j) {
            const int k = j <= m_h / 2 ? j : j - m_h;
            for (int o = -1; o <= 1; ++o)
                m_ey[std::size_t(j) * 3 + std::size_t(o + 1)] =
                    std::polar(1.0f, float(tau * k * (sy + o) / m_h));
        }
        // The row sums in separate real and imaginary parts and in four lanes, so that they
        // run on vectors.
        m_exParts.resize(std::size_t(cols) * 6);
        float* er[3];
        float* ei[3];
        for (int o = 0; o < 3; ++o) {
            er[o] = m_exParts.data() + std::size_t(cols) * std::size_t(2 * o);
            ei[o] = er[o] + cols;
            for (int i = 0; i < cols; ++i) {
                er[o][i] = m_ex[std::size_t(i) * 3 + std::size_t(o)].real();
                ei[o][i] = m_ex[std::size_t(i) * 3 + std::size_t(o)].imag();
            }
        }
        std::array<double, 5> r{};
        const std::size_t half = HalfSize();
        for (int j = 0; j < m_h; ++j) {
            const float* rowR = m_x.get() + std::size_t(j) * std::size_t(cols);
            const float* rowI = rowR + half;
            Float4 re[3] = {}, im[3] = {};
            int i = 0;
            for (; i + 4 <= cols; i += 4) {
                const Float4 xr = Load4(rowR + i), xi = Load4(rowI + i);
                for (int o = 0; o < 3; ++o) {
                    const Float4 cr = Load4(er[o] + i), ci = Load4(ei[o] + i);
                    re[o] += xr * cr - xi * ci;
                    im[o] += xr * ci + xi * cr;
                }
            }
            for (; i < cols; ++i)
                for (int o = 0; o < 3; ++o) {
                    const float xr = rowR[i], xi = rowI[i];
                    re[o][0] += xr * er[o][i] - xi * ei[o][i];
                    im[o][0] += xr * ei[o][i] + xi * er[o][i];
                }
            std::complex<float> sum[3];
            for (int o = 0; o < 3; ++o) {
                float sr = 0.0f, si = 0.0f;
                for (int l = 0; l < 4; ++l) {
                    sr += re[o][l];
                    si += im[o][l];
                }
                sum[o] = {sr, si};
            }
            const std::complex<float>& left = sum[0];
            const std::complex<float>& mid = sum[1];
            const std::complex<float>& right = sum[2];
            const std::complex<float>* f = m_ey.data() + std::size_t(j) * 3;
            r[0] += (mid * f[1]).real();
            r[1] += (left * f[1]).real();
            r[2] += (right * f[1]).real();
            r[3] += (mid * f[0]).real();
            r[4] += (mid * f[2]).real();
        }
        return r;
    }

    // The correlation's row at shift sy, which lies within one period either way; the value
    // at sx is at sx, or sx + W() for sx < 0.
    const float* Row(int sy) const {
        const int y = sy < 0 ? sy + m_h : sy >= m_h ? sy - m_h : sy;
        return m_out.get() + std::size_t(y) * std::size_t(m_w);
    }

    // Shifts lie within one period either way (the searches reach a third of it).
    float At(int sx, int sy) const {
        const int x = sx < 0 ? sx + m_w : sx >= m_w ? sx - m_w : sx;
        const int y = sy < 0 ? sy + m_h : sy >= m_h ? sy - m_h : sy;
        return m_out[std::size_t(y) * std::size_t(m_w) + std::size_t(x)];
    }

private:
    int m_w = 0;
    int m_h = 0;
    RealBuffer m_pictures, m_out;
    RealBuffer m_x; // the cross-spectrum: its real parts, then its imaginary parts
    ComplexBuffer m_spectra, m_scratch;
    SharedPlans m_plans;
    std::vector<std::complex<float>> m_ex, m_ey;
    std::vector<float> m_exParts; // m_ex as real and imaginary rows, one pair per offset
};

// A pixel's brightness, the three channels of 0 to 31 summed, and sums of such over the
// background's box: at most 13 * 13 * 93, so they fit 16 bits, eight to a vector.
using Level = std::int16_t;
static_assert((2 * kBackgroundRadius + 1) * (2 * kBackgroundRadius + 1) * 93 <= 32767);

// The brightness of the crop with its background (the local mean) taken away, row by row.
// The box sums are whole numbers: down the columns first, sliding from row to row, then
// along the row, from the running sum's steps. `level`, `sums` and `divisors` are room.
void RemoveBackground(const FramePixels& frame, const TrackRect& area, std::vector<float>& out,
                      std::vector<Level>& level, std::vector<Level>& sums,
                      std::vector<float>& divisors) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const int r = kBackgroundRadius;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    level.resize(n);
    for (int y = 0; y < h; ++y) {
        int columns = 0;
        const std::uint16_t* row = BrightnessMatch::RowWords(frame, area.top + y, &columns);
        const int end = std::clamp(columns - area.left, 0, w);
        Level* l = level.data() + std::size_t(y) * std::size_t(w);
        const std::uint16_t* words = row + area.left;
        for (int x = 0; x < end; ++x) {
            const std::uint32_t v = words[x];
            l[x] = Level(((v >> 10) & 31u) + ((v >> 5) & 31u) + (v & 31u));
        }
        std::fill(l + end, l + w, 0);
    }
    // The column sums lie at r + 1 to r + w, with r + 1 zeros before and r after them: the
    // box sum at x is then the sum of pad[x + 1] to pad[x + 2r + 1].
    const std::size_t padded = std::size_t(w + 2 * r + 1);
    sums.assign(padded + std::size_t(w), 0);
    Level* column = sums.data() + r + 1;
    Level* pad = sums.data();
    Level* box = sums.data() + padded;
    for (int y = 0; y < std::min(r, h); ++y) {
        const Level* add = level.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            column[x] = Level(column[x] + add[x]);
    }
    out.resize(n);
    divisors.resize(std::size_t(w));
    int lastSpanY = 0;
    for (int y = 0; y < h; ++y) {
        if (y + r < h) {
            const Level* add = level.data() + std::size_t(y + r) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                column[x] = Level(column[x] + add[x]);
        }
        if (y - r - 1 >= 0) {
            const Level* drop = level.data() + std::size_t(y - r - 1) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                column[x] = Level(column[x] - drop[x]);
        }
        // The steps first (on vectors), then the running sum over them.
        for (int x = 0; x < w; ++x)
            box[x] = Level(pad[x + 2 * r + 1] - pad[x]);
        int sum = 0;
        for (int i = 0; i <= 2 * r; ++i)
            sum += pad[i];
        for (int x = 0; x < w; ++x) {
            sum += box[x];
            box[x] = Level(sum);
        }
        const int spanY = std::min(h, y + r + 1) - std::max(0, y - r);
        const Level* l = level.data() + std::size_t(y) * std::size_t(w);
        float* o = out.data() + std::size_t(y) * std::size_t(w);
        if (spanY != lastSpanY) {
            for (int x = 0; x < w; ++x)
                divisors[std::size_t(x)] =
                    float((std::min(w, x + r + 1) - std::max(0, x - r)) * spanY);
            lastSpanY = spanY;
        }
        const float* divisor = divisors.data();
        for (int x = 0; x < w; ++x)
            o[x] = float(l[x]) - float(box[x]) / divisor[x];
    }
}

// Takes the still background's remaining texture away: values within a few times the
// picture's typical deviation (the median absolute value, which the many background pixels
// set, where they are many) become 0, the particles, which stand out far more, keep what lies
// beyond that. A still background would otherwise add a peak at no shift that pulls small shifts
// towards 0. What is left is capped, so that every particle counts about alike rather than
// a few of the strongest: the particles' own random movements then average out better.
// The k-th smallest of `values` (0-based), as std::nth_element finds it, from a histogram:
// one pass counts the values into bins, and only the bin that holds the k-th is put in
// order. `values` are not negative; `scratch` is room.
float KthSmallest(const std::vector<float>& values, std::size_t k, std::vector<float>& scratch) {
    constexpr int kBins = 1024;
    float top = 0.0f;
    for (const float v : values)
        top = std::max(top, v);
    if (!(top > 0.0f) || !std::isfinite(top))
        return top > 0.0f ? top : 0.0f; // all 0 (or a value beyond any bin)
    const float scale = float(kBins - 1) / top;
    std::array<std::uint32_t, kBins> counts{};
    for (const float v : values)
        ++counts[std::size_t(v * scale)];
    std::size_t below = 0;
    std::size_t bin = 0;
    while (below + counts[bin] <= k)
        below += counts[bin++];
    scratch.clear();
    for (const float v : values)
        if (std::size_t(v * scale) == bin)
            scratch.push_back(v);
    const auto kth = scratch.begin() + std::ptrdiff_t(k - below);
    std::nth_element(scratch.begin(), kth, scratch.end());
    return *kth;
}

// The sums of v * v and of beyond * beyond, beyond = max(0, |v| - limit), over the picture:
// in eight lanes of single precision, added up in double per row.
void Energies(const std::vector<float>& picture, int w, float limit, double& all, double& kept) {
    constexpr int kLanes = 8;
    all = kept = 0.0;
    for (std::size_t start = 0; start < picture.size(); start += std::size_t(w)) {
        const float* p = picture.data() + start;
        const std::size_t n = std::min(std::size_t(w), picture.size() - start);
        Float4 a[2] = {}, k[2] = {};
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes)
            for (int part = 0; part < 2; ++part) {
                const Float4 v = Load4(p + i + std::size_t(4 * part));
                const Float4 off = Abs4(v) - limit;
                const Float4 beyond = off > 0.0f ? off : Float4{}; // as maxps
                a[part] += v * v;
                k[part] += beyond * beyond;
            }
        for (; i < n; ++i) {
            const float beyond = std::max(0.0f, std::fabs(p[i]) - limit);
            a[0][0] += p[i] * p[i];
            k[0][0] += beyond * beyond;
        }
        for (int j = 0; j < kLanes; ++j) {
            all += a[j / 4][j % 4];
            kept += k[j / 4][j % 4];
        }
    }
}

void SuppressTexture(std::vector<float>& picture, int w, std::vector<float>& sample,
                     std::vector<float>& scratch) {
    sample.clear();
    for (std::size_t i = 0; i < picture.size(); i += 7)
        sample.push_back(std::fabs(picture[i]));
    if (sample.empty())
        return;
    const float median = KthSmallest(sample, sample.size() / 2, scratch);
    const float limit = kTextureDeviations * 1.4826f * median;
    if (!(limit > 0.0f))
        return; // a flat background without noise: nothing to take away, nothing to cap
    const float cap = kParticleCap * limit;
    // Where particles fill most of the picture, they set the typical deviation themselves:
    // the limit then lies so high that hardly anything of them is left, and the correlation
    // would see only the few largest (or nothing). The still background's pull is negligible
    // beside so many particles, so the picture is then taken as it is.
    double all = 0.0, kept = 0.0;
    Energies(picture, w, limit, all, kept);
    if (kept < kMinKeptEnergy * all)
        return;
    // Four at a time, without branches: the magnitude beyond the limit, up to the cap, with
    // the value's sign (its sign bit put onto the magnitude).
    float* p = picture.data();
    std::size_t i = 0;
    for (; i + 4 <= picture.size(); i += 4) {
        const Float4 v = Load4(p + i);
        // Written as the processor's max and min compare (a zero's sign does not matter:
        // the value's own sign replaces it).
        Float4 d = Abs4(v) - limit;
        d = d > 0.0f ? d : Float4{};
        d = d < cap ? d : cap + Float4{};
        const Bits4 bits = (Bits4(d) & ~kSignBit) | (Bits4(v) & kSignBit);
        Store4(p + i, Float4(bits));
    }
    for (; i < picture.size(); ++i)
        p[i] = std::copysign(std::clamp(std::fabs(p[i]) - limit, 0.0f, cap), p[i]);
}

// A taper over the outer eighth of each side (a Tukey window): particles that leave or enter
// at the edges, and the wrap-around of the cyclic correlation, weigh little.
void Taper(int n, std::vector<float>& weights) {
    weights.assign(std::size_t(n), 1.0f);
    const int edge = std::max(1, n / 8);
    for (int i = 0; i < edge && i < n; ++i) {
        const float wgt = float(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / edge));
        weights[std::size_t(i)] = wgt;
        weights[std::size_t(n - 1 - i)] = wgt;
    }
}

// Copies the w by h part at (x0, y0) of a picture `stride` wide, tapered; `scale` is what
// takes it to unit energy once its mean is gone (Transform::Correlate does both); false when
// it holds nothing.
bool Prepare(const std::vector<float>& picture, int stride, int x0, int y0, int w, int h,
             const std::vector<float>& tx, const std::vector<float>& ty, float* out, float& scale) {
    // The row is written first and summed from there, in eight lanes: both loops then run on
    // vectors.
    constexpr int kLanes = 8;
    double sum = 0.0, squares = 0.0;
    for (int y = 0; y < h; ++y) {
        const float* src = picture.data() + std::size_t(y0 + y) * std::size_t(stride) + x0;
        float* dst = out + std::size_t(y) * std::size_t(w);
        const float wy = ty[std::size_t(y)];
        Float4 rowSum[2] = {}, rowSquares[2] = {};
        int x = 0;
        for (; x + kLanes <= w; x += kLanes)
            for (int part = 0; part < 2; ++part) {
                const Float4 v = Load4(src + x + 4 * part) * Load4(tx.data() + x + 4 * part) * wy;
                Store4(dst + x + 4 * part, v);
                rowSum[part] += v;
                rowSquares[part] += v * v;
            }
        for (; x < w; ++x) {
            dst[x] = src[x] * tx[std::size_t(x)] * wy;
            rowSum[0][0] += dst[x];
            rowSquares[0][0] += dst[x] * dst[x];
        }
        for (int j = 0; j < kLanes; ++j) {
            sum += rowSum[j / 4][j % 4];
            squares += rowSquares[j / 4][j % 4];
        }
    }
    const std::size_t n = std::size_t(w) * std::size_t(h);
    const double mean = sum / double(n);
    const double energy = squares - mean * sum;
    if (!(energy > 1e-9))
        return false;
    scale = float(1.0 / std::sqrt(energy));
    return true;
}

// The fraction of a pixel by which the peak of three equally spaced values lies beside the
// middle one: a Gaussian through them, or a parabola where a value is not positive.
double PeakFraction(double left, double centre, double right) {
    if (left > 0.0 && centre > 0.0 && right > 0.0) {
        const double l = std::log(left), c = std::log(centre), r = std::log(right);
        const double den = 2.0 * (l - 2.0 * c + r);
        if (den < 0.0)
            return std::clamp((l - r) / den, -1.0, 1.0);
    }
    const double den = 2.0 * (left - 2.0 * centre + right);
    return den < 0.0 ? std::clamp((left - right) / den, -1.0, 1.0) : 0.0;
}

struct Peak {
    int x = 0;
    int y = 0;
    float value = 0.0f;
    bool found = false;
};

// The highest value of the correlation within `reachX`, `reachY` of no shift.
Peak HighestPeak(const Transform& t, int reachX, int reachY) {
    Peak best;
    for (int sy = -reachY; sy <= reachY; ++sy) {
        const float* row = t.Row(sy);
        for (int sx = -reachX; sx <= reachX; ++sx) {
            const float v = row[sx < 0 ? sx + t.W() : sx];
            if (!best.found || v > best.value)
                best = {sx, sy, v, true};
        }
    }
    return best;
}

// The highest local maximum within reach that lies away from `first`; 0 when there is none.
float SecondPeak(const Transform& t, int reachX, int reachY, const Peak& first) {
    float second = 0.0f;
    for (int sy = -reachY; sy <= reachY; ++sy) {
        const float* row = t.Row(sy);
        for (int sx = -reachX; sx <= reachX; ++sx) {
            const float v = row[sx < 0 ? sx + t.W() : sx];
            if (v <= second)
                continue;
            if (std::abs(sx - first.x) <= kPeakExclusion &&
                std::abs(sy - first.y) <= kPeakExclusion)
                continue;
            bool isMax = true;
            for (int j = -1; j <= 1 && isMax; ++j)
                for (int i = -1; i <= 1 && isMax; ++i)
                    isMax = (i == 0 && j == 0) || t.At(sx + i, sy + j) < v;
            if (isMax)
                second = v;
        }
    }
    return second;
}

} // namespace

struct FrameCorrelator::Impl {
    Transform whole;
    Transform window;
    std::vector<float> a, b; // the crops without their background
    std::vector<Level> level, sums;
    std::vector<float> divisors;
    std::vector<float> sample, scratch;
    std::vector<float> taperX, taperY, windowTaperX, windowTaperY;

    // The shift of the current correlation's peak, refined; false without a peak.
    bool Refine(Transform& t, const Peak& peak, double& dx, double& dy) {
        dx = peak.x + PeakFraction(t.At(peak.x - 1, peak.y), peak.value, t.At(peak.x + 1, peak.y));
        dy = peak.y + PeakFraction(t.At(peak.x, peak.y - 1), peak.value, t.At(peak.x, peak.y + 1));
        for (int i = 0; i < kRefinements; ++i) {
            const std::array<double, 5> v = t.Around(dx, dy);
            const double fx = PeakFraction(v[1], v[0], v[2]);
            const double fy = PeakFraction(v[3], v[0], v[4]);
            dx += std::clamp(fx, -0.5, 0.5);
            dy += std::clamp(fy, -0.5, 0.5);
            if (std::fabs(fx) < kSettled && std::fabs(fy) < kSettled)
                break;
        }
        return std::isfinite(dx) && std::isfinite(dy);
    }

    void CheckWindows(const TrackRect& crop, Outcome& result);
};

FrameCorrelator::FrameCorrelator() : m_impl(std::make_unique<Impl>()) {}
FrameCorrelator::~FrameCorrelator() = default;

FrameCorrelator::Outcome FrameCorrelator::Correlate(const FramePixels& first,
                                                    const FramePixels& second,
                                                    const TrackRect& crop) {
    Outcome result;
    TrackRect area = ClampToFrame(crop);
    // Only rows both frames hold fully take part.
    for (const FramePixels* f : {&first, &second}) {
        while (area.bottom > area.top) {
            int columns = 0;
            BrightnessMatch::RowWords(*f, area.top, &columns);
            if (columns >= area.right)
                break;
            ++area.top; // the frame's words run out at the top rows (stored last)
        }
    }
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (w < CorrelationLimits::kMinSide || h < CorrelationLimits::kMinSide)
        return result;

    Impl& m = *m_impl;
    RemoveBackground(first, area, m.a, m.level, m.sums, m.divisors);
    RemoveBackground(second, area, m.b, m.level, m.sums, m.divisors);
    SuppressTexture(m.a, w, m.sample, m.scratch);
    SuppressTexture(m.b, w, m.sample, m.scratch);
    m.whole.Resize(w, h);
    Taper(w, m.taperX);
    Taper(h, m.taperY);
    float scaleA = 0.0f, scaleB = 0.0f;
    if (!Prepare(m.a, w, 0, 0, w, h, m.taperX, m.taperY, m.whole.A(), scaleA) ||
        !Prepare(m.b, w, 0, 0, w, h, m.taperX, m.taperY, m.whole.B(), scaleB))
        return result;
    m.whole.Correlate(true, scaleA * scaleB);
    const int reachX = w / 3, reachY = h / 3;
    const Peak peak = HighestPeak(m.whole, reachX, reachY);
    if (!peak.found || !(peak.value > 0.0f))
        return result;
    const float second2 = SecondPeak(m.whole, reachX, reachY, peak);
    result.peakRatio = second2 > 0.0f ? std::min(99.0, double(peak.value) / second2) : 99.0;
    if (!m.Refine(m.whole, peak, result.dx, result.dy))
        return result;
    result.found = true;
    m.CheckWindows(area, result);
    return result;
}

void FrameCorrelator::Impl::CheckWindows(const TrackRect& area, Outcome& result) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    const int nx = std::max(1, w / kWindowSide), ny = std::max(1, h / kWindowSide);
    const int ww = w / nx, wh = h / ny;
    window.Resize(ww, wh);
    Taper(ww, windowTaperX);
    Taper(wh, windowTaperY);
    // The second window sits where the first one's content went, to the whole pixel, so that
    // the particles stay inside it; it is then expected at the remaining fraction.
    const int offX = int(std::lround(result.dx)), offY = int(std::lround(result.dy));
    const double restX = result.dx - offX, restY = result.dy - offY;
    const int reachX = ww / 4, reachY = wh / 4;
    float scaleA = 0.0f, scaleB = 0.0f;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            Window win;
            // Both windows must lie inside the crop: move the pair inwards where needed; a
            // shift too long for that leaves the window without a verdict.
            const int loX = std::max(0, -offX), hiX = w - ww - std::max(0, offX);
            const int loY = std::max(0, -offY), hiY = h - wh - std::max(0, offY);
            const int x0 = std::clamp(i * ww, loX, std::max(loX, hiX));
            const int y0 = std::clamp(j * wh, loY, std::max(loY, hiY));
            win.area = {area.left + x0, area.top + y0, area.left + x0 + ww, area.top + y0 + wh};
            if (loX <= hiX && loY <= hiY &&
                Prepare(a, w, x0, y0, ww, wh, windowTaperX, windowTaperY, window.A(), scaleA) &&
                Prepare(b, w, x0 + offX, y0 + offY, ww, wh, windowTaperX, windowTaperY, window.B(),
                        scaleB)) {
                window.Correlate(false, scaleA * scaleB);
                const Peak p = HighestPeak(window, reachX, reachY);
                if (p.found && p.value > 0.0f) {
                    win.dx =
                        offX + p.x +
                        PeakFraction(window.At(p.x - 1, p.y), p.value, window.At(p.x + 1, p.y));
                    win.dy =
                        offY + p.y +
                        PeakFraction(window.At(p.x, p.y - 1), p.value, window.At(p.x, p.y + 1));
                    win.agrees = std::fabs(p.x - restX) <= 1.0 && std::fabs(p.y - restY) <= 1.0;
                }
            }
            result.agreeing += win.agrees ? 1 : 0;
            result.windows.push_back(win);
        }
}
