/*
 * Reads the simulator scene and the frame source from the profile and writes the source back.
 * Numbers are read as text and checked by ProfileNumber, then clamped into the ranges the scene
 * takes, so a bad or missing value falls back to a default instead of failing.
 */
#include "video/SimulatorSettings.h"

#include "framework/Profile.h"

#include <algorithm>
#include <cmath>

namespace {
// A decimal profile string; `fallback` when it is missing, not a number, or not positive
// when it must be.
double ProfileNumber(const char* section, const char* key, double fallback, bool positive) {
    // The fallback is also the default text given to the profile, so a missing key parses back to
    // it. Text that is not a number, is infinite, or is not positive when `positive` is asked
    // gives the fallback; e.g. ParticleRadius "-2" gives 1.5.
    bool ok = false;
    const double v =
        Profile::GetString(section, key, QString::number(fallback, 'f', 2)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || (positive && v <= 0))
        return fallback;
    return v;
}
} // namespace

SceneSettings ReadSimulatorSettings() {
    SceneSettings s;
    // A negative speed is clamped rather than replaced, since this read does not ask for positive:
    // "-10" gives 0, not 50.
    s.flowSpeed = std::max(0.0, ProfileNumber("Simulator", "FlowSpeed", 50.0, false));
    s.flowDirection = ProfileNumber("Simulator", "FlowDirection", 120.0, false);
    s.particles = std::clamp(Profile::GetInt("Simulator", "Particles", 40), 0, 1000);
    // A radius is first made positive by ProfileNumber, then limited, e.g. 0.2 becomes 0.5 and 30
    // becomes 20.
    s.particleRadius =
        std::clamp(ProfileNumber("Simulator", "ParticleRadius", 1.5, true), 0.5, 20.0);
    s.noise = std::clamp(Profile::GetInt("Simulator", "Noise", 2), 0, 64);
    // A negative stored seed wraps to a large unsigned value.
    s.seed = static_cast<std::uint32_t>(Profile::GetInt("Simulator", "Seed", 0));
    s.signalPresent = Profile::GetInt("Simulator", "SignalPresent", 1) != 0;
    // The tracking parameters read a non-numeric size as 0, which would put the particles at
    // infinite speed: the scene keeps the default field of view then.
    s.widthMicrons = ProfileNumber("Borescope", "Width", 2100.0, true);
    s.heightMicrons = ProfileNumber("Borescope", "Height", 1600.0, true);
    return s;
}

FrameSourceSettings ReadFrameSourceSettings() {
    const QString section = QStringLiteral("Source");
    FrameSourceSettings s;
    // The name is trimmed and lower-cased before lookup, so " Camera " matches camera.
    s.kind = FrameSourceKindFromName(
        Profile::GetString(section, QStringLiteral("Kind"), QStringLiteral("scene"))
            .trimmed()
            .toLower()
            .toStdString());
    const QString device =
        Profile::GetString(section, QStringLiteral("Device"), QString()).trimmed();
    // An empty Device leaves the struct's own default device in place.
    if (!device.isEmpty())
        s.device = device.toStdString();
    s.folder = Profile::GetString(section, QStringLiteral("Folder"), QString()).toStdString();
    s.file = Profile::GetString(section, QStringLiteral("File"), QString()).toStdString();
    s.loop = Profile::GetInt(section, QStringLiteral("Loop"), 1) != 0;
    return s;
}

void StoreFrameSourceSettings(const FrameSourceSettings& settings) {
    const QString section = QStringLiteral("Source");
    Profile::WriteString(section, QStringLiteral("Kind"),
                         QString::fromLatin1(FrameSourceKindName(settings.kind)));
    // Only the keys of the chosen kind are written; a scene writes Kind alone.
    switch (settings.kind) {
    case FrameSourceSettings::Kind::Camera:
        Profile::WriteString(section, QStringLiteral("Device"),
                             QString::fromStdString(settings.device));
        break;
    case FrameSourceSettings::Kind::Recording:
        Profile::WriteString(section, QStringLiteral("Folder"),
                             QString::fromStdString(settings.folder));
        Profile::WriteString(section, QStringLiteral("File"),
                             QString::fromStdString(settings.file));
        break;
    case FrameSourceSettings::Kind::Scene:
        break;
    }
}
