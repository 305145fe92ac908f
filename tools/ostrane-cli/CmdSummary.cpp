// ostrane-cli summary FILE: the well analysis summary of a document, computed by the graph's
// own code over the same rows the graph charts (the points with particles).
#include "Cli.h"
#include "CliOptions.h"
#include "WellChart.h"

#include "framework/ReportFont.h"
#include "graph/GraphPrint.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSynopsis = QStringLiteral("summary FILE [--json] [--page OUT]");

QJsonObject SpreadJson(const SummaryFigures::Spread& s) {
    return {{QStringLiteral("average"), s.average},
            {QStringLiteral("median"), s.median},
            {QStringLiteral("minimum"), s.minimum},
            {QStringLiteral("maximum"), s.maximum},
            {QStringLiteral("stdDev"), s.stdDev}};
}

QJsonObject SummaryJson(const SummaryFigures& f) {
    QJsonObject json{{QStringLiteral("points"), f.pointCount},
                     {QStringLiteral("firstTime"), f.firstTime},
                     {QStringLiteral("lastTime"), f.lastTime},
                     {QStringLiteral("direction"), SpreadJson(f.direction)},
                     {QStringLiteral("velocity"), SpreadJson(f.velocity)},
                     {QStringLiteral("vectorAzimuth"), f.vectorAzimuth},
                     {QStringLiteral("vectorVelocity"), f.vectorVelocity},
                     {QStringLiteral("unreliable"), f.unreliable},
                     {QStringLiteral("resultantLength"), f.resultantLength},
                     {QStringLiteral("rayleighP"), f.rayleighP}};
    // Only a well with points below resolution has the member.
    if (f.belowResolution > 0)
        json.insert(QStringLiteral("belowResolution"), f.belowResolution);
    return json;
}

QString Figure(double v) {
    return QString::asprintf("% 3.2f", v);
}

QString SpreadLine(const QString& label, const SummaryFigures::Spread& s, double factor) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(label, -12)
        .arg(Figure(s.average * factor), 10)
        .arg(Figure(s.median * factor), 10)
        .arg(Figure(s.minimum * factor), 10)
        .arg(Figure(s.maximum * factor), 10)
        .arg(Figure(s.stdDev * factor), 10);
}

// The figures in the order of the printed summary page.
void PrintText(const WellHeader& well, const SummaryFigures& f) {
    CliOut(QStringLiteral("Well Name:   %1\nDepth:       %2\nMag. Dec.:   %3\nDate:        %4\n"
                          "Time:        %5 - %6\nData Points: %7\n")
               .arg(well.wellName, well.depth,
                    QString::asprintf("%+3.2f", well.declination).trimmed(), well.date, f.firstTime,
                    f.lastTime, Summary::PointCountText(f)));
    const QString columns = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                .arg(QString(), -12)
                                .arg(QStringLiteral("Avg"), 10)
                                .arg(QStringLiteral("Med"), 10)
                                .arg(QStringLiteral("Min"), 10)
                                .arg(QStringLiteral("Max"), 10)
                                .arg(QStringLiteral("Std Dev"), 10);
    CliOut(columns);
    CliOut(SpreadLine(QStringLiteral("Direction:"), f.direction, 1.0));
    const std::pair<const char*, double> rows[] = {
        {"um/sec:", 1.0},
        {"ft/day:", Summary::kFeetPerDayFactor},
        {"ft/day / 2:", Summary::kFeetPerDayFactor / 2.0},
        {"ft/day / 3:", Summary::kFeetPerDayFactor / 3.0},
        {"ft/day / 4:", Summary::kFeetPerDayFactor / 4.0}};
    for (const auto& [label, factor] : rows)
        CliOut(SpreadLine(QString::fromLatin1(label), f.velocity, factor));
    CliOut(QString());
    if (f.unreliable) {
        CliOut(QStringLiteral("Velocity Vector: *** NOTE: Unreliable for directional "
                              "determination"));
    } else {
        CliOut(QStringLiteral("Velocity Vector: Azimuth %1, Actual Velocity %2 um/sec")
                   .arg(Figure(f.vectorAzimuth).trimmed(),
                        QString::asprintf("%4.2f", f.vectorVelocity).trimmed()));
    }
    CliOut(QStringLiteral("Direction consistency: resultant length %1, Rayleigh p %2")
               .arg(QString::asprintf("%.3f", f.resultantLength),
                    QString::asprintf("%.3g", f.rayleighP)));
}

int RunSummary(const QStringList& args) {
    bool json = false;
    QString page;
    CliOptions::Parser parser(QStringLiteral("summary"));
    parser.Positional(1, QStringLiteral("FILE"), QStringLiteral("one FILE expected"));
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("print the figures as one JSON object"));
    parser.Value(QStringLiteral("--page"), QStringLiteral("OUT"),
                 CliOptions::NonEmpty(page, QStringLiteral("a file name (.pdf or .png)")));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    const std::optional<WellChart> chart = LoadWellChart(positional.first());
    if (!chart)
        return CliExit::BadInput;
    const SummaryFigures& figures = chart->figures;
    if (json)
        CliOut(
            QString::fromUtf8(QJsonDocument(SummaryJson(figures)).toJson(QJsonDocument::Compact)));
    else
        PrintText(chart->header, figures);
    if (!page.isEmpty()) {
        PrintContent content;
        content.well = chart->Well();
        content.figures = figures;
        content.font = ReportFont::Load();
        if (!GraphPrint::WriteSummaryPage(content, page)) {
            CliErr(QStringLiteral("ostrane-cli summary: cannot write %1").arg(page));
            return CliExit::Failure;
        }
    }
    return CliExit::Ok;
}

const CliRegistration kSummary({QStringLiteral("summary"), kSynopsis,
                                QStringLiteral("print the well analysis summary of a document; "
                                               "--page writes its printed page (pdf or png)"),
                                RunSummary, [](const QStringList& args) {
                                    return args.contains(QStringLiteral("--page"));
                                }});

} // namespace
