// ostrane-cli profile A.vnl B.vnl ...: the depth profile across wells, as a table, as JSON
// and as a picture, from the same figures the window's "Depth Profile..." shows.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"

#include "graph/widgets/GraphPrint.h"
#include "run/DepthProfile.h"
#include "run/ProfilePainter.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace {

// Builds one JSON object per well, in the order of profile.wells, and joins them into a single
// list. The file, well, depth, velocity figures and resultantLength are always present, so a
// reader needs to treat only vectorAzimuth and period as optional.
QByteArray ProfileJson(const DepthProfileResult& profile) {
    std::vector<CliFormat::JsonText> wells;
    for (const ProfileWell& w : profile.wells) {
        CliFormat::JsonObjectBuilder o({{QLatin1String("file"), w.path},
                                        {QLatin1String("well"), w.name},
                                        {QLatin1String("depth"), w.depth},
                                        {QLatin1String("depthText"), w.depthText},
                                        {QLatin1String("points"), w.points},
                                        {QLatin1String("vectorVelocity"), w.vectorVelocity},
                                        {QLatin1String("medianVelocity"), w.medianVelocity},
                                        {QLatin1String("lowerQuartile"), w.lowerQuartile},
                                        {QLatin1String("upperQuartile"), w.upperQuartile},
                                        {QLatin1String("resultantLength"), w.resultantLength}});
        // Only a direction the summary trusts is given.
        if (!w.unreliable)
            o.Add({{QLatin1String("vectorAzimuth"), w.vectorAzimuth}});
        // An empty period text leaves the key out rather than writing an empty string.
        if (!w.period.isEmpty())
            o.Add({{QLatin1String("period"), w.period}});
        wells.push_back(o.Nested());
    }
    return CliFormat::JsonList(wells).text;
}

int RunProfile(const QStringList& args) {
    CliOptions::Parser parser(QStringLiteral("profile"));
    bool json = false;
    QString out;
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("print a list of one object per well, ordered by depth"));
    parser.Value(QStringLiteral("--out"), QStringLiteral("FILE"),
                 CliOptions::NonEmpty(out, QStringLiteral("a picture file (pdf, png, svg, ...)")));
    // Any number of wells: the positional arguments are taken as they come.
    QStringList wells;
    QStringList options;
    // The argument straight after --out is its value and goes with the options, and any other
    // argument without a leading dash is a well. For A.vnl --out p.png B.vnl the options become
    // --out p.png and the wells A.vnl B.vnl, since once p.png is added the last option is no
    // longer --out.
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("-")) || (!options.isEmpty() && options.last() == "--out"))
            options << a;
        else
            wells << a;
    }
    // A value from Read ends the command with that exit code, as for help or a mistake, before any
    // well is read.
    if (const auto done = parser.Read(options))
        return *done;
    if (wells.isEmpty())
        return parser.Refuse(QStringLiteral("at least one well expected"));
    if (!out.isEmpty() && RefuseOutput(QStringLiteral("ostrane-cli profile"), out, wells))
        return CliExit::BadInput;
    // Wells that cannot be used are listed in profile.refused and reported one by one. The rest
    // still make the profile, and the command fails only when none remains.
    const DepthProfileResult profile = DepthProfile::Compute(wells);
    for (const QString& why : profile.refused)
        CliErr(QStringLiteral("left out: %1").arg(why));
    if (profile.wells.empty()) {
        CliErr(QStringLiteral("ostrane-cli profile: no well with a depth to show"));
        return CliExit::BadInput;
    }
    // The table and the JSON share standard output and exclude each other. The picture is written
    // in addition to either.
    if (json)
        CliWrite(ProfileJson(profile) + '\n');
    else
        for (const QString& row : ProfilePainter::TableRows(profile))
            CliOut(row);
    if (!out.isEmpty()) {
        // Format_RGB32 pixels start uninitialised, so the canvas is filled white before anything
        // is drawn.
        QImage image(1100, 850, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            ProfilePainter::Draw(painter, QRectF(image.rect()), profile);
        }
        if (!GraphPrint::WriteImage(image, out)) {
            CliErr(QStringLiteral("ostrane-cli profile: cannot write %1").arg(out));
            return CliExit::Failure;
        }
    }
    return CliExit::Ok;
}

// The last callable reports whether the arguments contain the literal --out.
const CliRegistration kProfile(
    {QStringLiteral("profile"), QStringLiteral("profile A.vnl B.vnl ... [--out FILE] [--json]"),
     QStringLiteral("the depth profile across wells: vector and "
                    "median velocity and azimuth by depth"),
     RunProfile, [](const QStringList& args) { return args.contains(QStringLiteral("--out")); }});

} // namespace
