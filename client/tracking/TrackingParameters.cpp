/*
 * Reads and writes the tracking parameters in the profile's Metrics and Borescope sections, and
 * checks them. Load takes each value with a built-in default, falls back for unknown method or
 * tone names, reads the field of view as text, then resets any value out of range to its default
 * and logs every replacement. Save and SaveMeasuring together write back what Load reads. ForJob
 * passes on the subset a job needs.
 */
#include "tracking/TrackingParameters.h"

#include "framework/Logger.h"
#include "framework/Profile.h"

#include <charconv>

namespace {
const QString kMetrics = QStringLiteral("Metrics");
const QString kBorescope = QStringLiteral("Borescope");

std::uint32_t GetUnsigned(const QString& key, std::uint32_t def) {
    // The profile holds ints, so unsigned values such as colours are cast both ways. For example,
    // 0xFFFFFFFF is written as -1 and that int casts back to 0xFFFFFFFF.
    return static_cast<std::uint32_t>(Profile::GetInt(kMetrics, key, static_cast<int>(def)));
}

void WriteUnsigned(const QString& key, std::uint32_t value) {
    Profile::WriteInt(kMetrics, key, static_cast<int>(value));
}
} // namespace

double TrackingParameters::ParseMicrons(const QString& text) {
    // Read as the C library reads a number: leading blanks, then the longest number that
    // starts there; the decimal point is always '.', whatever the user's locale.
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // from_chars does not accept a leading '+', so it is skipped here. "+12" then reads as 12, "
    // 2100.5abc" as 2100.5, and "abc" or an out-of-range number as 0.0.
    if (p < end && *p == '+')
        ++p;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec != std::errc() || ptr == p)
        return 0.0;
    return value;
}

QString TrackingParameters::FormatMicrons(double value) {
    // Two decimals in a field at least five wide: 2100 becomes "2100.00" and 5.5 becomes " 5.50".
    // ParseMicrons skips that leading blank when reading it back.
    return QString::asprintf("%5.2f", value);
}

JobSettings TrackingParameters::ForJob() const {
    // Only the settings a job uses are copied. The delays, MaxVelocity and MinMatches stay here.
    JobSettings s;
    s.Threshold = Threshold;
    s.MinSize = MinSize;
    s.WidthMicrons = Width;
    s.HeightMicrons = Height;
    s.DrawLines = DrawLines;
    s.AlphaColor = AlphaColor;
    s.BetaColor = BetaColor;
    s.Method = Method;
    s.Tone = Tone;
    return s;
}

QStringList TrackingParameters::ReplaceOutOfRange() {
    // A default-constructed instance supplies each member's default value.
    const TrackingParameters d;
    QStringList replaced;
    // Generic over the member's type so int32 and uint32 members share one check. The message is
    // built before the member is reset, so it shows the rejected value.
    const auto check = [&](const char* key, auto& member, auto def, const Range& range) {
        if (range.Holds(static_cast<double>(member)))
            return;
        replaced << QStringLiteral("%1 %2 lies outside %3 to %4; %5 is used")
                        .arg(QLatin1String(key), QString::number(member),
                             QString::number(range.low), QString::number(range.high),
                             QString::number(def));
        member = def;
    };
    check("FrameDelay", FrameDelay, d.FrameDelay, kFrameDelayRange);
    check("Threshold", Threshold, d.Threshold, kThresholdRange);
    check("MinSize", MinSize, d.MinSize, kMinSizeRange);
    check("LogDelay", LogDelay, d.LogDelay, kLogDelayRange);
    // MaxVelocity, MinMatches, DrawLines and the colours are not range-checked.
    check("MaxDelay", MaxDelay, d.MaxDelay, kFrameDelayRange);
    // A field of view of 0 (also what a text that is not a number reads as) would zero that
    // component of every velocity: it is replaced like a value out of range.
    const auto checkView = [&](const char* key, double& member, double def) {
        // A non-zero value goes through the usual range check. Only exactly 0 gets this separate
        // message.
        if (member != 0.0)
            return check(key, member, def, kMicronsRange);
        replaced << QStringLiteral("%1 is 0 or not a number, which gives no field of view; "
                                   "%2 is used")
                        .arg(QLatin1String(key), QString::number(def));
        member = def;
    };
    checkView("Width", Width, d.Width);
    checkView("Height", Height, d.Height);
    return replaced;
}

void TrackingParameters::Load() {
    // Each Get call falls back to the default in d when the key is absent.
    const TrackingParameters d;
    FrameDelay = Profile::GetInt(kMetrics, QStringLiteral("FrameDelay"), d.FrameDelay);
    Threshold = Profile::GetInt(kMetrics, QStringLiteral("Threshold"), d.Threshold);
    DrawLines = Profile::GetInt(kMetrics, QStringLiteral("DrawLines"), d.DrawLines);
    MaxVelocity = GetUnsigned(QStringLiteral("MaxVelocity"), d.MaxVelocity);
    MinMatches = GetUnsigned(QStringLiteral("MinMatches"), d.MinMatches);
    LogDelay = GetUnsigned(QStringLiteral("LogDelay"), d.LogDelay);
    MinSize = GetUnsigned(QStringLiteral("MinSize"), d.MinSize);
    AutoDelay = Profile::GetInt(kMetrics, QStringLiteral("AutoDelay"), d.AutoDelay);
    MaxDelay = Profile::GetInt(kMetrics, QStringLiteral("MaxDelay"), d.MaxDelay);
    AlphaColor = GetUnsigned(QStringLiteral("AlphaColor"), d.AlphaColor);
    BetaColor = GetUnsigned(QStringLiteral("BetaColor"), d.BetaColor);
    const QString method =
        Profile::GetString(kMetrics, QStringLiteral("Method"), MethodName(d.Method));
    const QString tone =
        Profile::GetString(kMetrics, QStringLiteral("ParticleTone"), ToneName(d.Tone));
    // An unknown name gives the default and a warning naming the text found, e.g. "fast" for
    // Method.
    Method = ParseMethod(method).value_or(d.Method);
    Tone = ParseTone(tone).value_or(d.Tone);
    if (!ParseMethod(method))
        LogReport("TrackingParameters", CLogger::Warn,
                  QStringLiteral("Tracking setting in the profile: Method '%1' is neither "
                                 "particles nor correlation; particles is used")
                      .arg(method));
    if (!ParseTone(tone))
        LogReport("TrackingParameters", CLogger::Warn,
                  QStringLiteral("Tracking setting in the profile: ParticleTone '%1' is neither "
                                 "dark nor bright; dark is used")
                      .arg(tone));
    // Read as text and parsed with '.' as the decimal point whatever the locale. A missing key
    // reads as 2100 by 1600.
    Width = ParseMicrons(
        Profile::GetString(kBorescope, QStringLiteral("Width"), QStringLiteral("2100")));
    Height = ParseMicrons(
        Profile::GetString(kBorescope, QStringLiteral("Height"), QStringLiteral("1600")));
    // Runs after every value is read, so any value loaded out of range is replaced before use and
    // logged once.
    for (const QString& problem : ReplaceOutOfRange())
        LogReport("TrackingParameters", CLogger::Warn,
                  QStringLiteral("Tracking setting in the profile: ") + problem);
}

void TrackingParameters::Save() const {
    Profile::WriteString(kBorescope, QStringLiteral("Width"), FormatMicrons(Width));
    Profile::WriteString(kBorescope, QStringLiteral("Height"), FormatMicrons(Height));
    Profile::WriteInt(kMetrics, QStringLiteral("FrameDelay"), FrameDelay);
    Profile::WriteInt(kMetrics, QStringLiteral("Threshold"), Threshold);
    Profile::WriteInt(kMetrics, QStringLiteral("DrawLines"), DrawLines);
    WriteUnsigned(QStringLiteral("MaxVelocity"), MaxVelocity);
    WriteUnsigned(QStringLiteral("MinMatches"), MinMatches);
    WriteUnsigned(QStringLiteral("LogDelay"), LogDelay);
    WriteUnsigned(QStringLiteral("AlphaColor"), AlphaColor);
    WriteUnsigned(QStringLiteral("BetaColor"), BetaColor);
    WriteUnsigned(QStringLiteral("MinSize"), MinSize);
}

void TrackingParameters::SaveMeasuring() const {
    Profile::WriteString(kMetrics, QStringLiteral("Method"), MethodName(Method));
    Profile::WriteString(kMetrics, QStringLiteral("ParticleTone"), ToneName(Tone));
    Profile::WriteInt(kMetrics, QStringLiteral("AutoDelay"), AutoDelay);
    Profile::WriteInt(kMetrics, QStringLiteral("MaxDelay"), MaxDelay);
}

QString TrackingParameters::DelayProblem() const {
    // Empty when the automatic delay is off or the maximum reaches the capture delay. With
    // AutoDelay on, FrameDelay 200 and MaxDelay 150, the message is returned.
    if (AutoDelay == 0 || MaxDelay >= FrameDelay)
        return {};
    // The first arg fills %1 and the second fills both %2 markers.
    return QStringLiteral("The Maximum Delay (%1 ms) is below the Capture Delay (%2 ms): the "
                          "automatic delay starts at the Capture Delay and goes up to the Maximum "
                          "Delay. Enter a Maximum Delay of at least %2 ms.")
        .arg(MaxDelay)
        .arg(FrameDelay);
}

void TrackingParameters::SeedAutoDelay(std::int32_t autoDelay) {
    // The value is written only when the profile has no AutoDelay. A stored -1 is treated the same
    // as a missing key.
    if (Profile::GetInt(kMetrics, QStringLiteral("AutoDelay"), -1) == -1)
        Profile::WriteInt(kMetrics, QStringLiteral("AutoDelay"), autoDelay);
}

QString TrackingParameters::MethodName(MeasureMethod method) {
    // Every method other than Correlation is named "particles".
    return method == MeasureMethod::Correlation ? QStringLiteral("correlation")
                                                : QStringLiteral("particles");
}

std::optional<MeasureMethod> TrackingParameters::ParseMethod(const QString& text) {
    // Matching ignores case and surrounding blanks, so " Correlation " is accepted. ParseTone
    // works the same way.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("particles"))
        return MeasureMethod::Particles;
    if (t == QLatin1String("correlation"))
        return MeasureMethod::Correlation;
    return std::nullopt;
}

QString TrackingParameters::ToneName(ParticleTone tone) {
    return tone == ParticleTone::Bright ? QStringLiteral("bright") : QStringLiteral("dark");
}

std::optional<ParticleTone> TrackingParameters::ParseTone(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("dark"))
        return ParticleTone::Dark;
    if (t == QLatin1String("bright"))
        return ParticleTone::Bright;
    return std::nullopt;
}
