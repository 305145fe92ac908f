#include "Cli.h"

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
    std::uint32_t delayMs = 500;
    double azimuth = 0.0;
    std::optional<std::int32_t> threshold;
    std::optional<std::uint32_t> minSize;
    std::optional<double> width;
    std::optional<double> height;
    TrackRect crop = kFullFrame;
    bool noLines = false;
    QString image;
    bool json = false;
};

const char* const kUsage =
    "usage: ostrane-cli track FIRST SECOND [--delay-ms N] [--azimuth DEG] [--threshold N] "
    "[--min-size N] [--width UM] [--height UM] [--crop L,T,R,B] [--no-lines] [--image OUT] "
    "[--json]";

// Reads the options; on a mistake returns the message for the user.
std::optional<QString> ParseOptions(const QStringList& args, TrackOptions& o) {
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            positional << a;
            continue;
        }
        if (a == QLatin1String("--no-lines")) {
            o.noLines = true;
            continue;
        }
        if (a == QLatin1String("--json")) {
            o.json = true;
            continue;
        }
        static const QStringList kValueOptions = {
            QStringLiteral("--delay-ms"),  QStringLiteral("--azimuth"),
            QStringLiteral("--threshold"), QStringLiteral("--min-size"),
            QStringLiteral("--width"),     QStringLiteral("--height"),
            QStringLiteral("--crop"),      QStringLiteral("--image")};
        if (!kValueOptions.contains(a))
            return QStringLiteral("unknown option %1").arg(a);
        if (i + 1 >= args.size())
            return QStringLiteral("option %1 needs a value").arg(a);
        const QString v = args[++i];
        bool ok = false;
        auto bad = [&](const char* what) {
            return QStringLiteral("option %1: %2 expected, not '%3'").arg(a, what, v);
        };
        if (a == QLatin1String("--delay-ms")) {
            const qulonglong n = v.toULongLong(&ok);
            if (!ok || n < 1 || n > 0x7FFFFFFF)
                return bad("a time of 1 ms or more");
            o.delayMs = static_cast<std::uint32_t>(n);
        } else if (a == QLatin1String("--azimuth")) {
            o.azimuth = v.toDouble(&ok);
            if (!ok || !(o.azimuth >= 0.0 && o.azimuth < 360.0))
                return bad("degrees from 0 to below 360");
        } else if (a == QLatin1String("--threshold")) {
            o.threshold = v.toInt(&ok);
            if (!ok)
                return bad("an integer");
        } else if (a == QLatin1String("--min-size")) {
            o.minSize = v.toUInt(&ok);
            if (!ok)
                return bad("a number of pixels");
        } else if (a == QLatin1String("--width") || a == QLatin1String("--height")) {
            const double um = v.toDouble(&ok);
            if (!ok || !std::isfinite(um) || um < 0.0)
                return bad("micrometres, 0 or more");
            (a == QLatin1String("--width") ? o.width : o.height) = um;
        } else if (a == QLatin1String("--crop")) {
            const QStringList parts = v.split(QLatin1Char(','));
            int n[4] = {};
            for (int k = 0; ok = parts.size() == 4, ok && k < 4; ++k) {
                n[k] = parts[k].trimmed().toInt(&ok);
                if (!ok)
                    break;
            }
            const TrackRect r{n[0], n[1], n[2], n[3]};
            if (!ok || r.left < 0 || r.top < 0 || r.right > kFrameWidth ||
                r.bottom > kFrameHeight || r.left >= r.right || r.top >= r.bottom)
                return bad("L,T,R,B within 0,0,320,240");
            o.crop = r;
        } else { // --image
            if (!FrameImageFiles::IsResultImageFormat(v))
                return bad("a .png or .bmp file");
            o.image = v;
        }
    }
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
        CliErr(QString::fromLatin1(kUsage));
        return CliExit::BadInput;
    }
    TrackingParameters params;
    params.Load();

    CalcThreadData job;
    QString error;
    if (!LoadPicture(o.first, job.FirstFrame, &error) ||
        !LoadPicture(o.second, job.SecondFrame, &error)) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(error));
        return CliExit::BadInput;
    }
    job.PixelBytes = static_cast<std::uint32_t>(job.SecondFrame.size() * 2);
    job.CropRect = o.crop;
    job.FirstTime = 0;
    job.SecondTime = o.delayMs;
    job.Threshold = o.threshold.value_or(params.Threshold);
    job.WidthMicrons = o.width.value_or(params.Width);
    job.HeightMicrons = o.height.value_or(params.Height);
    job.Azimuth = o.azimuth;
    job.DrawLines = o.noLines ? 0 : params.DrawLines;
    job.AlphaColor = params.AlphaColor;
    job.BetaColor = params.BetaColor;

    CalcWorkspace workspace;
    RunCalculation(job, o.minSize.value_or(params.MinSize), workspace);

    if (!o.image.isEmpty() && !FrameImageFiles::SaveResultImage(job.DrawTarget, o.image, &error)) {
        CliErr(QStringLiteral("ostrane-cli track: %1").arg(error));
        return CliExit::Failure;
    }
    Report(job, o.json);
    return CliExit::Ok;
}

const CliRegistration kTrack({QStringLiteral("track"),
                              QStringLiteral("track FIRST SECOND [--delay-ms N] [--azimuth DEG] "
                                             "[--threshold N] [--min-size N] [--width UM] "
                                             "[--height UM] [--crop L,T,R,B] [--no-lines] "
                                             "[--image OUT] [--json]"),
                              QStringLiteral("one tracking calculation on two 320 by 240 "
                                             "pictures (files, or test1 and test2)"),
                              RunTrack});
} // namespace
