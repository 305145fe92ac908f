// ostrane-cli profile A.vnl B.vnl ...: the depth profile across wells, as a table, as JSON
// and as a picture, from the same figures the window's "Depth Profile..." shows.
#include "Cli.h"
#include "CliOptions.h"

#include "graph/widgets/GraphPrint.h"
#include "run/DepthProfile.h"
#include "run/ProfilePainter.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace {

QJsonArray ProfileJson(const DepthProfileResult& profile) {
    QJsonArray wells;
    for (const ProfileWell& w : profile.wells) {
        QJsonObject o{{QStringLiteral("file"), w.path},
                      {QStringLiteral("well"), w.name},
                      {QStringLiteral("depth"), w.depth},
                      {QStringLiteral("depthText"), w.depthText},
                      {QStringLiteral("points"), w.points},
                      {QStringLiteral("vectorVelocity"), w.vectorVelocity},
                      {QStringLiteral("medianVelocity"), w.medianVelocity},
                      {QStringLiteral("lowerQuartile"), w.lowerQuartile},
                      {QStringLiteral("upperQuartile"), w.upperQuartile},
                      {QStringLiteral("resultantLength"), w.resultantLength}};
        // Only a direction the summary trusts is given.
        if (!w.unreliable)
            o.insert(QStringLiteral("vectorAzimuth"), w.vectorAzimuth);
        if (!w.period.isEmpty())
            o.insert(QStringLiteral("period"), w.period);
        wells.append(o);
    }
    return wells;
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
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("-")) || (!options.isEmpty() && options.last() == "--out"))
            options << a;
        else
            wells << a;
    }
    if (const auto done = parser.Read(options))
        return *done;
    if (wells.isEmpty())
        return parser.Refuse(QStringLiteral("at least one well expected"));
    const DepthProfileResult profile = DepthProfile::Compute(wells);
    for (const QString& why : profile.refused)
        CliErr(QStringLiteral("left out: %1").arg(why));
    if (profile.wells.empty()) {
        CliErr(QStringLiteral("ostrane-cli profile: no well with a depth to show"));
        return CliExit::BadInput;
    }
    if (json)
        CliOut(
            QString::fromUtf8(QJsonDocument(ProfileJson(profile)).toJson(QJsonDocument::Compact)));
    else
        for (const QString& row : ProfilePainter::TableRows(profile))
            CliOut(row);
    if (!out.isEmpty()) {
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

const CliRegistration kProfile(
    {QStringLiteral("profile"), QStringLiteral("profile A.vnl B.vnl ... [--out FILE] [--json]"),
     QStringLiteral("the depth profile across wells: vector and "
                    "median velocity and azimuth by depth"),
     RunProfile, [](const QStringList& args) { return args.contains(QStringLiteral("--out")); }});

} // namespace
