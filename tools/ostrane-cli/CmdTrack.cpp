#include "Cli.h"
#include "CliOptions.h"

#include "tracking/BuiltinPictures.h"
#include "tracking/Calculation.h"
#include "tracking/FrameImageFiles.h"
#include "tracking/TrackingParameters.h"

#include <QStringList>

#include <cmath>
#include <optional>

// ostrane-cli track FIRST SECOND: one calculation of the tracking run on two pictures, with
// the settings the program would use.
namespace {

struct TrackOptions {
    QString first;
    QString second;
    std::optional<std::uint32_t> delayMs;
    std::optional<double> azimuth;
    CliOptions::TrackingOverrides tracking;
    QString image;
    bool json = false;
};

const QString kSynopsis =
    QStringLiteral("track FIRST SECOND [--delay-ms N] [--azimuth DEG] %1 [--image OUT] [--json]")
        .arg(QLatin1String(CliOptions::TrackingOverrides::kSynopsis));

// Reads the options; on a mistake returns the message for the user.
std::optional<QString> ParseOptions(const QStringList& args, TrackOptions& o) {
    using namespace CliOptions;
    Parser parser;
    parser.values[QStringLiteral("--delay-ms")] = Integer(o.delayMs, 1, "a time of 1 ms or more");
    parser.values[QStringLiteral("--azimuth")] =
        Decimal(o.azimuth, 0.0, 360.0, "degrees from 0 to below 360");
    parser.values[QStringLiteral("--image")] = [&o](const QString& v) -> std::optional<QString> {
        if (!FrameImageFiles::IsResultImageFormat(v))
            return QStringLiteral("a .png or .bmp file");
        o.image = v;
        return std::nullopt;
    };
    parser.switches[QStringLiteral("--json")] = &o.json;
    o.tracking.AddTo(parser);
    QStringList positional;
    if (const auto problem = parser.Parse(args, &positional))
        return problem;
    if (positional.size() != 2)
        return QStringLiteral("two pictures expected, FIRST and SECOND");
    o.first = positional[0];
    o.second = positional[1];
    return std::nullopt;
}

// A picture file, or "test1" / "test2" for the built-in test pictures.
bool LoadPicture(const QString& name, std::vector<std::uint16_t>& words, QString* error) {
    if (name == QLatin1String("test1") || name == QLatin1String("test2")) {
        words = BuiltinPictures::Picture(name == QLatin1String("test1")
                                             ? BuiltinPictures::kTestPicture1
                                             : BuiltinPictures::kTestPicture2);
        return true;
    }
    return FrameImageFiles::LoadFrame(name, words, error);
}

QString Number(double v) {
    return std::isfinite(v) ? QString::number(v, 'g', 12) : QStringLiteral("null");
}

QString RectText(const TrackRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

QString JsonList(const ParticleList& list) {
    QStringList items;
    for (const Particle& p : list)
        items << QStringLiteral("[%1]").arg(RectText(p));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void Report(const CalcThreadData& job, bool json) {
    if (json) {
        CliOut(
            QStringLiteral("{\"alpha\": %1, \"beta\": %2, \"alphaCount\": %3, \"betaCount\": %4, "
                           "\"matches\": %5, \"meanDx\": %6, \"meanDy\": %7, \"direction\": %8, "
                           "\"velocity\": %9}")
                .arg(JsonList(job.AlphaParticles), JsonList(job.BetaParticles))
                .arg(job.AlphaCount)
                .arg(job.BetaCount)
                .arg(job.Matches)
                .arg(Number(job.MeanDx), Number(job.MeanDy), Number(job.Direction),
                     Number(job.Velocity)));
        return;
    }
    CliOut(QStringLiteral("Alpha particles: %1").arg(job.AlphaCount));
    for (const Particle& p : job.AlphaParticles)
        CliOut(QStringLiteral("  %1").arg(RectText(p)));
    CliOut(QStringLiteral("Beta particles: %1").arg(job.BetaCount));
    for (const Particle& p : job.BetaParticles)
        CliOut(QStringLiteral("  %1").arg(RectText(p)));
    CliOut(QStringLiteral("Matches: %1").arg(job.Matches));
    CliOut(QStringLiteral("Mean displacement: %1, %2 pixels")
               .arg(job.MeanDx, 0, 'f', 2)
               .arg(job.MeanDy, 0, 'f', 2));
    CliOut(QStringLiteral("Direction: %1 degrees").arg(job.Direction, 0, 'f', 2));
    CliOut(QStringLiteral("Velocity: %1 um/s").arg(job.Velocity, 0, 'f', 2));
    CliOut(QStringLiteral("Calculation time: %1 ms").arg(job.CalcMillis));
}

int RunTrack(const QStringList& args) {
    TrackOptions o;
    if (const auto problem = ParseOptions(args, o)) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(*problem));
        CliErr(QStringLiteral("usage: ostrane-cli ") + kSynopsis);
        return CliExit::BadInput;
    }
    TrackingParameters params;
    params.Load();
    o.tracking.ApplyTo(params);

    CalcThreadData job;
    QString error;
    if (!LoadPicture(o.first, job.FirstFrame, &error) ||
        !LoadPicture(o.second, job.SecondFrame, &error)) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(error));
        return CliExit::BadInput;
    }
    job.PixelBytes = static_cast<std::uint32_t>(job.SecondFrame.size() * 2);
    job.CropRect = o.tracking.crop.value_or(kFullFrame);
    job.FirstTime = 0;
    job.SecondTime = o.delayMs.value_or(500);
    job.Azimuth = o.azimuth.value_or(0.0);
    params.FillJob(job);

    CalcWorkspace workspace;
    RunCalculation(job, workspace);

    if (!o.image.isEmpty() && !FrameImageFiles::SaveResultImage(job.DrawTarget, o.image, &error)) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(error));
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
