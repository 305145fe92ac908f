#include "devices/BorescopeScene.h"

#include "framework/Ticks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Particles leave the picture completely before they come back in on the other side.
constexpr double kMargin = 6.0;
constexpr double kJitter = 0.4;      // pixels per square root of a second
constexpr double kMeanLife = 30.0;   // seconds before a particle vanishes
constexpr double kFlicker = 0.08;    // relative change of contrast from picture to picture
constexpr double kMaxStep = 0.1;     // seconds per step of the motion
constexpr double kMaxCatchUp = 10.0; // seconds: a longer pause is not simulated step by step

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x27d4eb2dU) ^
                      (static_cast<std::uint32_t>(y) * 0x165667b1U);
    h ^= h >> 15;
    h *= 0x2c1b3c6dU;
    h ^= h >> 12;
    h *= 0x297a2d39U;
    h ^= h >> 15;
    return h;
}

// Smooth value noise in -1..1 over a lattice of the given cell size.
double ValueNoise(double x, double y, double cell, std::uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    const auto ix = static_cast<std::int32_t>(std::floor(fx));
    const auto iy = static_cast<std::int32_t>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    auto corner = [&](int dx, int dy) {
        return (Hash(ix + dx, iy + dy, seed) & 0xFFFF) / 32767.5 - 1.0;
    };
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}
} // namespace

BorescopeScene::BorescopeScene(const SceneSettings& settings) : m_settings(settings) {
    std::uint32_t seed = settings.seed;
    if (seed == 0)
        seed = static_cast<std::uint32_t>(
            std::chrono::steady_clock::now().time_since_epoch().count() | 1);
    m_rng.seed(seed);
    m_noiseState = seed | 1;
    SetPictureDirection(settings.flowDirection);

    // Sensor noise as whole grey levels of a normal distribution, drawn from a table.
    const double sigma = settings.noise / 2.0;
    std::normal_distribution<double> normal(0.0, 1.0);
    m_noiseTable.resize(1 << 16);
    for (auto& n : m_noiseTable)
        n = static_cast<std::int8_t>(std::clamp(std::lround(normal(m_rng) * sigma), -127L, 127L));

    m_particles.resize(static_cast<std::size_t>(settings.particles));
    for (auto& p : m_particles)
        Spawn(p, true);
}

void BorescopeScene::SetPictureDirection(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    m_pictureDirection = degrees < 0.0 ? degrees + 360.0 : degrees;
    const double radians = degrees * kPi / 180.0;
    m_vx = m_settings.flowSpeed * std::sin(radians) * kWidth / m_settings.widthMicrons;
    m_vy = -m_settings.flowSpeed * std::cos(radians) * kHeight / m_settings.heightMicrons;
}

double SimulatedTurning::HeadingAt(std::int64_t wallMs) const {
    const double now = std::fmod(
        heading + degreesPerSecond * static_cast<double>(wallMs - epochMs) / 1000.0, 360.0);
    return now < 0.0 ? now + 360.0 : now;
}

void BorescopeScene::Spawn(Particle& p, bool anywhere) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    p.radius = m_settings.particleRadius * (1.0 + unit(m_rng));
    // Most particles are darker than the well water; a quarter reflect the light.
    const double magnitude = 56.0 + 40.0 * unit(m_rng);
    p.contrast = unit(m_rng) < 0.75 ? -magnitude : magnitude;
    p.life = -kMeanLife * std::log(1.0 - unit(m_rng));
    if (anywhere) {
        p.x = unit(m_rng) * kWidth;
        p.y = unit(m_rng) * kHeight;
    }
}

void BorescopeScene::Advance(double seconds) {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    seconds = std::min(seconds, kMaxCatchUp);
    while (seconds > 0) {
        const double dt = std::min(seconds, kMaxStep);
        seconds -= dt;
        const double jitter = kJitter * std::sqrt(dt);
        for (auto& p : m_particles) {
            p.x += m_vx * dt + jitter * normal(m_rng);
            p.y += m_vy * dt + jitter * normal(m_rng);
            p.life -= dt;
            if (p.life <= 0) {
                Spawn(p, true); // vanishes here, appears somewhere else
                continue;
            }
            // A particle that drifted out comes back in across the opposite edge, at a new
            // place along it.
            const double w = kWidth + 2 * kMargin, h = kHeight + 2 * kMargin;
            if (p.x < -kMargin || p.x > kWidth + kMargin) {
                p.x += p.x < -kMargin ? w : -w;
                p.y = unit(m_rng) * kHeight;
            }
            if (p.y < -kMargin || p.y > kHeight + kMargin) {
                p.y += p.y < -kMargin ? h : -h;
                p.x = unit(m_rng) * kWidth;
            }
        }
    }
}

const std::vector<std::uint8_t>& BorescopeScene::Background(int width, int height) {
    if (width == m_backgroundWidth && height == m_backgroundHeight)
        return m_background;
    m_background.assign(static_cast<std::size_t>(width) * height, 0);
    const double sx = double(kWidth) / width, sy = double(kHeight) / height;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const double x = (i + 0.5) * sx, y = (j + 0.5) * sy;
            const double n = 2.5 * ValueNoise(x, y, 24.0, 7) + 1.2 * ValueNoise(x, y, 6.0, 11);
            // Whole levels of the 5-bit picture, at the middle of their 8-level band, so the
            // sensor noise rarely carries a background pixel into the next level.
            const long level = std::clamp(16L + std::lround(n), 10L, 22L);
            m_background[static_cast<std::size_t>(j) * width + i] =
                static_cast<std::uint8_t>(level * 8 + 4);
        }
    m_backgroundWidth = width;
    m_backgroundHeight = height;
    return m_background;
}

void BorescopeScene::Render(int width, int height, std::vector<std::uint8_t>& grey) {
    const std::vector<std::uint8_t>& background = Background(width, height);
    std::vector<std::int16_t> level(background.begin(), background.end());
    const double sx = double(width) / kWidth, sy = double(height) / kHeight;
    std::uniform_real_distribution<double> flicker(1.0 - kFlicker, 1.0 + kFlicker);
    for (const auto& p : m_particles) {
        const double contrast = p.contrast * flicker(m_rng);
        const double reach = p.radius + 0.5;
        const int i0 = std::max(0, static_cast<int>(std::floor((p.x - reach) * sx)));
        const int i1 = std::min(width - 1, static_cast<int>(std::ceil((p.x + reach) * sx)));
        const int j0 = std::max(0, static_cast<int>(std::floor((p.y - reach) * sy)));
        const int j1 = std::min(height - 1, static_cast<int>(std::ceil((p.y + reach) * sy)));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double dx = (i + 0.5) / sx - p.x, dy = (j + 0.5) / sy - p.y;
                // Full contrast inside the disc, fading over the last pixel of its rim.
                const double cover = std::clamp(reach - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
                if (cover > 0)
                    level[static_cast<std::size_t>(j) * width + i] +=
                        static_cast<std::int16_t>(std::lround(contrast * cover));
            }
    }
    grey.resize(level.size());
    for (std::size_t k = 0; k < level.size(); ++k) {
        m_noiseState ^= m_noiseState << 13;
        m_noiseState ^= m_noiseState >> 17;
        m_noiseState ^= m_noiseState << 5;
        const int v = level[k] + m_noiseTable[m_noiseState & 0xFFFF];
        grey[k] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
}

void BorescopeScene::Capture(std::uint32_t tick, int width, int height,
                             std::vector<std::uint8_t>& grey) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    Capture(tick, now, width, height, grey);
}

void BorescopeScene::Capture(std::uint32_t tick, std::int64_t firstWallMs, int width, int height,
                             std::vector<std::uint8_t>& grey) {
    if (!m_started) {
        m_firstTick = tick;
        m_firstWallMs = firstWallMs;
    }
    if (m_started)
        Advance(static_cast<std::uint32_t>(tick - m_lastTick) / 1000.0);
    m_started = true;
    m_lastTick = tick;
    // The borescope has turned since the last picture: the flow in the picture turns back by
    // as much (a turn of a fraction of a degree between pictures; the drift over that short
    // time is taken at the new direction).
    if (m_settings.turning.on) {
        const std::int64_t wall = m_firstWallMs + static_cast<std::uint32_t>(tick - m_firstTick);
        SetPictureDirection(m_settings.flowDirection - m_settings.turning.HeadingAt(wall));
    }
    if (width <= 0 || height <= 0) {
        grey.clear();
        return;
    }
    Render(width, height, grey);
}

VideoClock::VideoClock() : m_start(TickCount()) {}

std::uint32_t VideoClock::NextFrame() const {
    const std::uint64_t elapsed = TickCount() - m_start;
    const std::uint64_t frames = elapsed * 1000 / kFramePeriodMicros + 1;
    // Rounded up, so that the boundary lies after now even in whole ticks.
    return m_start + static_cast<std::uint32_t>((frames * kFramePeriodMicros + 999) / 1000);
}
