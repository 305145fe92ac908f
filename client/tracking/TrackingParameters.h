#pragma once

#include "tracking/JobSettings.h"
#include "tracking/ResultImage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The eleven tracking settings, kept in the profile sections "Metrics" and "Borescope", and the
// two of the automatic capture delay ("Metrics"). The member names are the profile keys.
// The defaults of the settings a job carries are those of JobSettings.
struct TrackingParameters {
    static constexpr JobSettings kJob{};
    std::int32_t FrameDelay = 500;           // ms between the first and the second frame
    std::int32_t Threshold = kJob.Threshold; // particle sensitivity
    std::int32_t DrawLines = kJob.DrawLines; // nonzero: movement lines in the result image
    std::uint32_t MaxVelocity = 500;         // um/s; faster results are not logged
    std::uint32_t MinMatches = 2;            // results with fewer matches are not logged
    std::uint32_t LogDelay = 0;              // s; least spacing of two logged data points
    std::uint32_t MinSize = kJob.MinSize;    // pixels; least particle rectangle area
    ColorRef AlphaColor = kJob.AlphaColor;   // pure green
    ColorRef BetaColor = kJob.BetaColor;     // pure red
    double Width = kJob.WidthMicrons;        // um spanned by the 320 columns
    double Height = kJob.HeightMicrons;      // um spanned by the 240 rows
    // The automatic capture delay (off by default): after each pair the delay follows the
    // measured flow, from FrameDelay up to MaxDelay ms. Read by Load; the dialog and Save
    // leave these two keys to the profile.
    std::int32_t AutoDelay = 0;
    std::int32_t MaxDelay = 10000;
    // How pairs are measured ("Metrics"/"Method": "particles" or "correlation") and the
    // particles' tone for the difference method ("Metrics"/"ParticleTone": "dark" or
    // "bright"). Read by Load, written by SaveMeasuring.
    MeasureMethod Method = kJob.Method;
    ParticleTone Tone = kJob.Tone;

    friend bool operator==(const TrackingParameters&, const TrackingParameters&) = default;

    // What is wrong with the automatic delay's range, for the user; empty when it is sound:
    // a Maximum Delay below the Capture Delay would leave the delay no room to follow the flow.
    QString DelayProblem() const;

    // The values the Tracking Configuration dialog accepts for a member, both ends included;
    // MaxVelocity and MinMatches take any unsigned number, DrawLines is a flag.
    struct Range {
        double low;
        double high;
        bool Holds(double v) const { return v >= low && v <= high; }
    };
    static constexpr Range kFrameDelayRange{1, 99999}; // and MaxDelay
    static constexpr Range kThresholdRange{0, 100000};
    static constexpr Range kMinSizeRange{1, 32768};
    static constexpr Range kLogDelayRange{0, 3600};
    static constexpr Range kMicronsRange{0, 9999}; // Width and Height

    // Replaces every member with the profile's value, or its default where there is none.
    // A stored value outside its range (a hand-edited profile: a negative width would mirror
    // every direction) is replaced by the default, with a WARN record in the diagnostic log;
    // so is a field of view of 0 or one that is not a number.
    void Load();
    // Puts the default in place of each member outside its range, and of a Width or Height
    // that is not above 0; returns one line per member replaced, saying what was wrong.
    QStringList ReplaceOutOfRange();
    // Writes all eleven keys: Width and Height as "%5.2f" text, the others as integers.
    void Save() const;
    // Writes the keys of how pairs are measured: "Method", "ParticleTone", "AutoDelay" and
    // "MaxDelay" ("Metrics"), as the Tracking Configuration dialog sets them.
    void SaveMeasuring() const;
    // Writes "AutoDelay" ("Metrics") unless the profile holds it already: a profile's owner
    // (the demo) choosing the automatic capture delay's default without overriding the user.
    static void SeedAutoDelay(std::int32_t autoDelay);

    // The profile's and the command line's words for the method and the tone, and back;
    // a word that is none of them (case is ignored) gives nullopt.
    static QString MethodName(MeasureMethod method);
    static std::optional<MeasureMethod> ParseMethod(const QString& text);
    static QString ToneName(ParticleTone tone);
    static std::optional<ParticleTone> ParseTone(const QString& text);

    // The settings a calculation job carries (give them to FillJob).
    JobSettings ForJob() const;
    // A profile text of Width or Height: the leading decimal number, 0 when there is none.
    static double ParseMicrons(const QString& text);
    // "%5.2f", always with a decimal point.
    static QString FormatMicrons(double value);
};
