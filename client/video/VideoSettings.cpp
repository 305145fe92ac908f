/*
 * Reads and writes the video settings kept in the profile: the synthetic scene with its simulated
 * compass turning, the frame source, the card type, the card files and the VCE card's record. The
 * readers fall back to a default for each missing or unreasonable value rather than failing. The
 * writers use the same sections and keys that the readers look in. Load and Save both walk one key
 * table for the VCE record, so reading and writing share the same key order and field offsets.
 */
#include "video/VideoSettings.h"

#include "devices/RecordField.h"
#include "framework/Profile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {
// A decimal profile string; `fallback` when it is missing, not a number, or not positive
// when it must be.
double ProfileNumber(const char* section, const char* key, double fallback, bool positive) {
    // The fallback is also passed as the profile default, formatted with two decimals, so a
    // missing key parses to it. A blank, non-numeric or infinite value returns the unformatted
    // fallback, as does a zero or negative one when positive is asked for.
    bool ok = false;
    const double v =
        Profile::GetString(section, key, QString::number(fallback, 'f', 2)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || (positive && v <= 0))
        return fallback;
    return v;
}

const QString kVceSection = QStringLiteral("VceCap");

using RecordField::Kind;
using Key = RecordField::Field;
// The VCE card's stored keys in the order they are written ("InputChannel" twice, as the
// settings have always been written).
const Key kVceKeys[] = {
    {"SignalType", Kind::Int32, offsetof(VCE_CONFIG, signalType)},
    {"InputChannel", Kind::Int32, offsetof(VCE_CONFIG, inputChannel)},
    {"InputChannel", Kind::Int32, offsetof(VCE_CONFIG, inputChannel)},
    {"Brightness", Kind::Int32, offsetof(VCE_CONFIG, brightness)},
    {"Contrast", Kind::Int32, offsetof(VCE_CONFIG, contrast)},
    {"Saturation", Kind::Int32, offsetof(VCE_CONFIG, saturation)},
    {"Hue", Kind::Int32, offsetof(VCE_CONFIG, hue)},
    {"Gamma", Kind::Float, offsetof(VCE_CONFIG, gamma)},
    {"xOffsetNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.xOffset)},
    {"xActiveNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.xActive)},
    {"xPixelsNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.xPixels)},
    {"yOffsetNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.yOffset)},
    {"yActiveNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.yActive)},
    {"yPixelsNTSC", Kind::Int16, offsetof(VCE_CONFIG, crop.yPixels)},
    {"interlacedNTSC", Kind::Int32, offsetof(VCE_CONFIG, interlaced)},
    {"OutputFormat", Kind::Int32, offsetof(VCE_CONFIG, outputFormat)},
    {"ExtTrig", Kind::Int32, offsetof(VCE_CONFIG, extTrig)},
    {"Flash", Kind::Int32, offsetof(VCE_CONFIG, flash)},
    {"ExtTrigEnable", Kind::Int32, offsetof(VCE_CONFIG, extTrigEnable)},
    {"FlashEnable", Kind::Int32, offsetof(VCE_CONFIG, flashEnable)},
};

// The profile's integer for a field: 16-bit fields zero-extended, gamma truncated.
int FieldValue(const VCE_CONFIG& c, const Key& key) {
    // Only the low 16 bits of a 16-bit field are kept, so the value written lies in 0..65535.
    const std::int32_t value = RecordField::GetInt(&c, key);
    return key.kind == Kind::Int16 ? (value & 0xFFFF) : value;
}
} // namespace

// Each value is bounded after reading. For example, Particles 5000 gives 1000 and a negative
// FlowSpeed gives 0. A ParticleRadius of 0 gives 1.5, the fallback, before the 0.5..20 clamp is
// applied, while 30 gives 20.
SceneSettings ReadSimulatorSettings() {
    SceneSettings s;
    s.flowSpeed = std::max(0.0, ProfileNumber("Simulator", "FlowSpeed", 50.0, false));
    s.flowDirection = ProfileNumber("Simulator", "FlowDirection", 120.0, false);
    s.particles = std::clamp(Profile::GetInt("Simulator", "Particles", 40), 0, 1000);
    s.particleRadius =
        std::clamp(ProfileNumber("Simulator", "ParticleRadius", 1.5, true), 0.5, 20.0);
    s.noise = std::clamp(Profile::GetInt("Simulator", "Noise", 2), 0, 64);
    s.seed = static_cast<std::uint32_t>(Profile::GetInt("Simulator", "Seed", 0));
    s.signalPresent = Profile::GetInt("Simulator", "SignalPresent", 1) != 0;
    // The tracking parameters read a non-numeric size as 0, which would put the particles at
    // infinite speed: the scene keeps the default field of view then.
    s.widthMicrons = ProfileNumber("Borescope", "Width", 2100.0, true);
    s.heightMicrons = ProfileNumber("Borescope", "Height", 1600.0, true);
    // Turning is switched on only by an epoch that parses as a positive integer. The empty string
    // written by ClearSimulatedTurning fails to parse, so it leaves turning off and the heading
    // and rate unread.
    bool epochOk = false;
    const qlonglong epoch =
        Profile::GetString("Simulator", "CompassEpoch").trimmed().toLongLong(&epochOk);
    if (epochOk && epoch > 0) {
        s.turning.on = true;
        s.turning.epochMs = epoch;
        s.turning.heading = ProfileNumber("Simulator", "CompassHeading", 0.0, false);
        s.turning.degreesPerSecond = ProfileNumber("Simulator", "CompassTurn", 0.0, false);
    }
    return s;
}

void StoreSimulatedTurning(const SimulatedTurning& turning) {
    const QString section = QStringLiteral("Simulator");
    // Ten significant digits keep the heading and rate close to their stored values when they are
    // read back. The epoch is written as a whole number of milliseconds.
    Profile::WriteString(section, QStringLiteral("CompassHeading"),
                         QString::number(turning.heading, 'g', 10));
    Profile::WriteString(section, QStringLiteral("CompassTurn"),
                         QString::number(turning.degreesPerSecond, 'g', 10));
    Profile::WriteString(section, QStringLiteral("CompassEpoch"),
                         QString::number(static_cast<qlonglong>(turning.epochMs)));
}

void ClearSimulatedTurning() {
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("CompassEpoch"), QString());
}

FrameSourceSettings ReadFrameSourceSettings() {
    const QString section = QStringLiteral("Source");
    FrameSourceSettings s;
    // The kind word is trimmed and lower-cased before lookup, so case and surrounding spaces do
    // not matter.
    s.kind = FrameSourceKindFromName(
        Profile::GetString(section, QStringLiteral("Kind"), QStringLiteral("scene"))
            .trimmed()
            .toLower()
            .toStdString());
    const QString device =
        Profile::GetString(section, QStringLiteral("Device"), QString()).trimmed();
    // A blank Device leaves the device that FrameSourceSettings starts with in place.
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
    // Only the keys of the chosen kind are written, so a scene leaves Device, Folder and File as
    // they were stored. For a recording both Folder and File are written, so an empty one in the
    // settings empties the stored one. Loop is never written here.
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

int StoredVidCardType() {
    return Profile::GetInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), -1);
}

void StoreVidCardType(int type) {
    Profile::WriteInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), type);
}

CardSettings ReadCardSettings() {
    CardSettings s;
    // A relative MrtIniFile, or the default name, is resolved against the profile's folder and
    // then cleaned, so "sub/../mrt2.ini" becomes mrt2.ini in that folder. An absolute path stays
    // as given, apart from the cleaning.
    const QDir profileFolder = QFileInfo(Profile::Path()).absoluteDir();
    const QString named =
        Profile::GetString(QStringLiteral("VideoCard"), QStringLiteral("MrtIniFile")).trimmed();
    s.mrtIniFile =
        QDir::cleanPath(profileFolder.absoluteFilePath(named.isEmpty() ? s.mrtIniFile : named));
    s.vceProSignalType =
        Profile::GetInt(QStringLiteral("VCE-PRO"), QStringLiteral("SignalType"), 0);
    s.vceProChannel = Profile::GetInt(QStringLiteral("VCE-PRO"), QStringLiteral("InputChannel"), 0);
    return s;
}

bool VceCapSettings::Available() {
    // Any value other than exactly 1, including a missing key, means there is no record.
    return Profile::GetInt(kVceSection, QStringLiteral("Initialized"), 0) == 1;
}

void VceCapSettings::Load(VCE_CONFIG& config) {
    // A missing key sets its field to 0. The doubled InputChannel entry sets the same field twice
    // with the same value.
    for (const Key& key : kVceKeys)
        RecordField::SetInt(&config, key,
                            Profile::GetInt(kVceSection, QString::fromLatin1(key.key), 0));
}

void VceCapSettings::Save(const VCE_CONFIG& config) {
    for (const Key& key : kVceKeys)
        Profile::WriteInt(kVceSection, QString::fromLatin1(key.key), FieldValue(config, key));
    // Initialized becomes 1 only after all the fields have been written.
    Profile::WriteInt(kVceSection, QStringLiteral("Initialized"), 1);
}
