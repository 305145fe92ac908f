#pragma once

#include <cstdint>
#include <random>
#include <vector>

// The synthetic borescope picture behind every stand-in card: small particles, darker or
// brighter than a textured grey background, drifting with a set flow, with Brownian jitter,
// particles entering, leaving, appearing and vanishing, flicker and sensor noise. The scene
// moves in real time: a picture shows the particles where they are at the tick it is taken,
// so two pictures dt apart show the flow times dt.
// A borescope turning as the compass simulator says it does (hmr-sim --heading, --turn,
// --epoch): `heading` degrees at `epochMs` (milliseconds of the wall clock since 1970),
// turning by `degreesPerSecond`.
struct SimulatedTurning {
    bool on = false;
    double heading = 0.0;
    double degreesPerSecond = 0.0;
    std::int64_t epochMs = 0;

    // The heading at `wallMs`, in 0 to 360.
    double HeadingAt(std::int64_t wallMs) const;
};

struct SceneSettings {
    double flowSpeed = 50.0;      // micrometres per second
    double flowDirection = 120.0; // degrees clockwise from the top of the picture
    int particles = 40;
    double particleRadius = 1.5; // pixels: radii are drawn from this to twice this
    int noise = 2;          // sensor noise, about two standard deviations, in grey levels of 255
    std::uint32_t seed = 0; // 0: from the clock
    bool signalPresent = true;
    double widthMicrons = 2100.0;  // borescope field of view across the 320 columns
    double heightMicrons = 1600.0; // and down the 240 rows
    // When on, flowDirection is the flow's true azimuth: the picture's flow turns against the
    // simulated heading, so that a measurement (direction in the picture plus the compass
    // heading) finds the same flow however the borescope turns.
    SimulatedTurning turning;
};

class BorescopeScene {
public:
    // The picture geometry the scene is laid out in; other output sizes are scaled from it.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    explicit BorescopeScene(const SceneSettings& settings);

    const SceneSettings& Settings() const { return m_settings; }
    // The drift in pixels per second of the 320 by 240 picture (y grows downwards).
    double DriftX() const { return m_vx; }
    double DriftY() const { return m_vy; }

    // Moves the scene on to `tick` (milliseconds) and renders it as grey levels, rows
    // top-down, width * height bytes. The first call fixes the scene's start; a turning
    // scene takes it as the wall clock's present.
    void Capture(std::uint32_t tick, int width, int height, std::vector<std::uint8_t>& grey);
    // The same, with the wall clock's time of the first call given (a turning scene).
    void Capture(std::uint32_t tick, std::int64_t firstWallMs, int width, int height,
                 std::vector<std::uint8_t>& grey);
    // The flow's direction in the picture, degrees clockwise from its top.
    double PictureDirection() const { return m_pictureDirection; }

private:
    struct Particle {
        double x = 0, y = 0;   // centre, in pixels of the 320 by 240 picture
        double radius = 2;     // pixels
        double contrast = -60; // grey levels: negative darker than the background
        double life = 0;       // seconds left before it vanishes
    };

    void Advance(double seconds);
    void SetPictureDirection(double degrees);
    void Spawn(Particle& p, bool anywhere);
    void Render(int width, int height, std::vector<std::uint8_t>& grey);
    const std::vector<std::uint8_t>& Background(int width, int height);

    SceneSettings m_settings;
    double m_vx = 0, m_vy = 0;
    std::mt19937 m_rng;
    std::vector<Particle> m_particles;
    bool m_started = false;
    std::uint32_t m_lastTick = 0;
    std::uint32_t m_firstTick = 0;
    std::int64_t m_firstWallMs = 0;
    double m_pictureDirection = 0.0;
    std::vector<std::int8_t> m_noiseTable;
    std::uint32_t m_noiseState = 1;
    std::vector<std::uint8_t> m_background;
    int m_backgroundWidth = 0, m_backgroundHeight = 0;
};

// The pace of a video source: frames follow each other every 1000/30 ms, counted in ticks
// from the clock's start, so that they run on whatever clock the ticks come from. The
// stand-ins use it so that a snap or a streamed image takes about one video frame, as on a
// card.
class VideoClock {
public:
    static constexpr std::uint32_t kFramePeriodMicros = 33333;
    VideoClock();
    // The tick of the next frame boundary after now; boundaries lie 33 or 34 ticks apart.
    std::uint32_t NextFrame() const;

private:
    std::uint32_t m_start;
};
