/*
 * Runs one tracking calculation on a pair of pictures and reports what it found. ReadOptions fills
 * a TrackOptions from the arguments. RunTrack then loads the saved tracking parameters, lays the
 * command-line overrides over them, loads both pictures into one CalcThreadData and hands it to
 * RunCalculation. Report prints the filled job as text or as one JSON object. When --image is
 * given, the drawn result is saved before anything is printed, so a failed save ends the command
 * with no report.
 */
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "framework/Result.h"

#include "tracking/BuiltinPictures.h"
#include "tracking/Calculation.h"
#include "tracking/FrameImageFiles.h"
#include "tracking/TrackingParameters.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

// ostrane-cli track FIRST SECOND: one calculation of the tracking run on two pictures, with
// the settings the program would use.
namespace {

// Holds the options as read. An unset optional or an empty image means the default in RunTrack: a
// 500 ms delay, azimuth 0, the full frame and no result image.
struct TrackOptions {
    QString first;
    QString second;
    std::optional<std::uint32_t> delayMs;
    std::optional<double> azimuth;
    CliOptions::TrackingOverrides tracking;
    QString image;
    bool json = false;
};

// The overrides' own synopsis sits between the azimuth and image options.
const QString kSynopsis =
    QStringLiteral("track FIRST SECOND [--delay-ms N] [--azimuth DEG] %1 [--image OUT] [--json]")
        .arg(QLatin1String(CliOptions::TrackingOverrides::kSynopsis));

// Reads the options: an exit code when the command ends here (--help, a mistake).
std::optional<int> ReadOptions(const QStringList& args, TrackOptions& o) {
    using namespace CliOptions;
    Parser parser(QStringLiteral("track"));
    parser.Positional(2, QStringLiteral("FIRST SECOND"),
                      QStringLiteral("two pictures expected, FIRST and SECOND"));
    parser.Value(QStringLiteral("--delay-ms"), QStringLiteral("N"),
                 Integer(o.delayMs, 1, std::numeric_limits<std::uint32_t>::max(),
                         QStringLiteral("a time of 1 ms or more")));
    // std::nextafter(360.0, 0.0) is the largest double below 360, so 359.99 is accepted and 360 is
    // refused.
    parser.Value(QStringLiteral("--azimuth"), QStringLiteral("DEG"),
                 Decimal(o.azimuth, 0.0, std::nextafter(360.0, 0.0),
                         QStringLiteral("degrees from 0 to below 360")));
    // A name that IsResultImageFormat rejects is refused and leaves o.image empty.
    parser.Value(QStringLiteral("--image"), QStringLiteral("OUT"),
                 {QStringLiteral("a .png or .bmp file"), [&o](const QString& v) {
                      if (!FrameImageFiles::IsResultImageFormat(v))
                          return false;
                      o.image = v;
                      return true;
                  }});
    parser.Switch(QStringLiteral("--json"), &o.json, QStringLiteral("print one JSON object"));
    // The overrides register their options on this parser. RunTrack applies them only after the
    // saved parameters are loaded.
    o.tracking.AddTo(parser);
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return done;
    // Indexing both entries relies on Read having enforced Positional(2).
    o.first = positional[0];
    o.second = positional[1];
    return std::nullopt;
}

// A picture file, or "test1" / "test2" for the built-in test pictures.
ResultWith<std::vector<std::uint16_t>> LoadPicture(const QString& name) {
    using Outcome = ResultWith<std::vector<std::uint16_t>>;
    // The names test1 and test2 always mean the built-in pictures, so a file with exactly one of
    // those names cannot be loaded by it.
    if (name == QLatin1String("test1") || name == QLatin1String("test2"))
        return Outcome::Success(BuiltinPictures::Picture(name == QLatin1String("test1")
                                                             ? BuiltinPictures::kTestPicture1
                                                             : BuiltinPictures::kTestPicture2));
    std::vector<std::uint16_t> words;
    if (const Result loaded = FrameImageFiles::LoadFrame(name, words); !loaded.ok)
        return Outcome::Failure(loaded);
    return Outcome::Success(std::move(words));
}

// Writes left, top, right and bottom, comma-separated without spaces, for example 10,20,30,40.
QString RectText(const TrackRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

// The verdict on the pair and the figures it was taken on, by method.
CliFormat::JsonText Quality(const CalcThreadData& job) {
    using CliFormat::Rounded;
    // shiftPixels is the length of the mean displacement: a MeanDx of 3 and a MeanDy of 4 give 5.
    CliFormat::JsonObjectBuilder q{
        {QLatin1String("verdict"), QLatin1String(VerdictName(job.Verdict))},
        {QLatin1String("shiftPixels"), Rounded(std::hypot(job.MeanDx, job.MeanDy), 6)}};
    // Correlation reports agreeing windows out of all windows. The particle methods report matches
    // with their ratio and tone figures instead.
    if (job.Method == MeasureMethod::Correlation)
        q.Add({{QLatin1String("peakRatio"), Rounded(job.PeakRatio, 6)},
               {QLatin1String("agreeingWindows"), qint64(job.Matches)},
               {QLatin1String("windows"), qint64(job.Windows)}});
    else
        q.Add({{QLatin1String("matches"), qint64(job.Matches)},
               {QLatin1String("matchRatio"), Rounded(job.MatchRatio, 6)},
               {QLatin1String("toneEvidence"), Rounded(job.ToneEvidence, 6)},
               {QLatin1String("otherToneFits"), job.OtherToneFits}});
    return q.Nested();
}

// Each particle becomes a four-number array in the order left, top, right, bottom.
QJsonArray JsonList(const ParticleList& list) {
    QJsonArray items;
    for (const Particle& p : list)
        items.append(QJsonArray{p.left, p.top, p.right, p.bottom});
    return items;
}

void Report(const CalcThreadData& job, bool json) {
    // In this object, belowResolution is true for every verdict but Resolved, and the top-level
    // matches is the raw count whichever method ran.
    if (json) {
        // Twelve significant digits, as the figures have always been printed.
        using CliFormat::Rounded;
        // The method and its quality figures come first: the particle figures keep their
        // places.
        CliWrite(CliFormat::JsonObject(
                     {{QLatin1String("method"), TrackingParameters::MethodName(job.Method)},
                      {QLatin1String("brightnessGain"), Rounded(job.BrightnessGain, 12)},
                      {QLatin1String("peakRatio"), Rounded(job.PeakRatio, 12)},
                      {QLatin1String("windows"), qint64(job.Windows)},
                      {QLatin1String("belowResolution"), job.Verdict != PairVerdict::Resolved},
                      {QLatin1String("quality"), Quality(job)},
                      {QLatin1String("alpha"), JsonList(job.AlphaParticles)},
                      {QLatin1String("beta"), JsonList(job.BetaParticles)},
                      {QLatin1String("alphaCount"), qint64(job.AlphaCount)},
                      {QLatin1String("betaCount"), qint64(job.BetaCount)},
                      {QLatin1String("matches"), qint64(job.Matches)},
                      {QLatin1String("meanDx"), Rounded(job.MeanDx, 12)},
                      {QLatin1String("meanDy"), Rounded(job.MeanDy, 12)},
                      {QLatin1String("direction"), Rounded(job.Direction, 12)},
                      {QLatin1String("velocity"), Rounded(job.Velocity, 12)}}) +
                 '\n');
        return;
    }
    // The text lists each particle rectangle under its count, alpha before beta.
    CliOut(QStringLiteral("Alpha particles: %1").arg(job.AlphaCount));
    for (const Particle& p : job.AlphaParticles)
        CliOut(QStringLiteral("  %1").arg(RectText(p)));
    CliOut(QStringLiteral("Beta particles: %1").arg(job.BetaCount));
    for (const Particle& p : job.BetaParticles)
        CliOut(QStringLiteral("  %1").arg(RectText(p)));
    if (job.Method == MeasureMethod::Correlation) {
        CliOut(QStringLiteral("Method: correlation"));
        CliOut(QStringLiteral("Agreeing windows: %1 of %2").arg(job.Matches).arg(job.Windows));
        CliOut(QStringLiteral("Peak ratio: %1").arg(job.PeakRatio, 0, 'f', 2));
    } else {
        CliOut(
            QStringLiteral("Method: particles (%1)").arg(TrackingParameters::ToneName(job.Tone)));
        CliOut(QStringLiteral("Matches: %1").arg(job.Matches));
    }
    // The gain line appears only when the gain is not exactly 1.
    if (job.BrightnessGain != 1.0)
        CliOut(QStringLiteral("Brightness gain: %1").arg(job.BrightnessGain, 0, 'f', 3));
    // Correlation displacements get three decimals, the particle methods two.
    CliOut(QStringLiteral("Mean displacement: %1, %2 pixels")
               .arg(job.MeanDx, 0, 'f', job.Method == MeasureMethod::Correlation ? 3 : 2)
               .arg(job.MeanDy, 0, 'f', job.Method == MeasureMethod::Correlation ? 3 : 2));
    CliOut(QStringLiteral("Direction: %1 degrees").arg(job.Direction, 0, 'f', 2));
    CliOut(QStringLiteral("Velocity: %1 um/s").arg(job.Velocity, 0, 'f', 2));
    if (job.Verdict != PairVerdict::Resolved)
        CliOut(QStringLiteral("Below resolution: %1").arg(QLatin1String(VerdictName(job.Verdict))));
    // Suggests the other tone's option when the calculation found that tone would also fit.
    if (job.OtherToneFits)
        CliOut(QStringLiteral("Tone hint: the particles look %1 (--particles %1)")
                   .arg(TrackingParameters::ToneName(OtherTone(job.Tone))));
    CliOut(QStringLiteral("Calculation time: %1 ms").arg(job.CalcMillis));
}

// Reads the options, builds the job, runs it, saves the result image when asked and reports.
// Option mistakes, a refused output or a picture that cannot be loaded give BadInput; an image
// that cannot be saved gives Failure.
int RunTrack(const QStringList& args) {
    TrackOptions o;
    if (const auto done = ReadOptions(args, o))
        return *done;
    // The saved settings are loaded first and the overrides applied after, so the overrides win.
    TrackingParameters params;
    params.Load();
    o.tracking.ApplyTo(params);
    // The output is checked against both picture names before any picture is loaded.
    if (!o.image.isEmpty() &&
        RefuseOutput(QStringLiteral("ostrane-cli track"), o.image, {o.first, o.second}))
        return CliExit::BadInput;

    CalcThreadData job;
    // Both pictures go through the same load. The first failure stops the command, so SECOND is
    // not read when FIRST fails.
    for (auto [name, frame] :
         {std::pair{&o.first, &job.FirstFrame}, {&o.second, &job.SecondFrame}}) {
        ResultWith<std::vector<std::uint16_t>> picture = LoadPicture(*name);
        if (!picture.result.ok) {
            CliErr(QStringLiteral("ostrane-cli track: %1").arg(picture.result.message));
            return CliExit::BadInput;
        }
        *frame = std::move(picture.value);
    }
    // Frames hold 16-bit words of two bytes each, and only the second frame's size is used: a 320
    // by 240 frame is 76800 words, or 153600 bytes.
    job.PixelBytes = static_cast<std::uint32_t>(job.SecondFrame.size() * 2);
    job.CropRect = o.tracking.crop.value_or(kFullFrame);
    // With the first picture at time 0, the delay is the time between the two pictures, 500 ms
    // unless --delay-ms gives one.
    job.FirstTime = 0;
    job.SecondTime = o.delayMs.value_or(500);
    job.Azimuth = o.azimuth.value_or(0.0);
    FillJob(job, params.ForJob());
    job.DrawResultImage = !o.image.isEmpty();

    CalcWorkspace workspace;
    RunCalculation(job, workspace);

    // Without --image nothing is saved, and the step counts as a success.
    const Result saved = o.image.isEmpty()
                             ? Result::Success()
                             : FrameImageFiles::SaveResultImage(job.DrawTarget, o.image);
    if (!saved.ok) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(saved.message));
        return CliExit::Failure;
    }
    Report(job, o.json);
    return CliExit::Ok;
}

const CliRegistration kTrack({QStringLiteral("track"), kSynopsis,
                              QStringLiteral("one tracking calculation on two 320 by 240 "
                                             "pictures (files, or test1 and test2)"),
                              RunTrack});
} // namespace
