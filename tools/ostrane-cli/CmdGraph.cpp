// ostrane-cli graph FILE OUT: the graph of a well written as a picture, drawn by the graph
// pane's own chart view (offscreen), in the format OUT's extension names.
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"
#include "WellChart.h"

#include "graph/core/DirectionRose.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/GraphPrint.h"
#include "graph/widgets/RosePainter.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace {

// The rose options only count together with --rose: RunGraph refuses --sector, --by-velocity or
// --json when --rose is not given.
const QString kSynopsis = QStringLiteral("graph FILE OUT [--width PIXELS] [--height PIXELS] "
                                         "[--rose [--sector 10|15|30] [--by-velocity] [--json]]");

// Each sector k spans k to k+1 times the sector width, so with 15-degree sectors the third one (k
// = 2) runs from 30 to 45. It carries that sector's point count and summed velocity by index from
// the rose's parallel arrays.
QByteArray RoseJson(const Rose::Picture& picture) {
    const DirectionRose& rose = picture.rose;
    std::vector<CliFormat::JsonText> sectors;
    for (int k = 0; k < rose.Sectors(); ++k)
        sectors.push_back(
            CliFormat::JsonNested({{QLatin1String("from"), k * rose.sectorDegrees},
                                   {QLatin1String("to"), (k + 1) * rose.sectorDegrees},
                                   {QLatin1String("points"), rose.counts[std::size_t(k)]},
                                   {QLatin1String("velocity"), rose.velocities[std::size_t(k)]}}));
    CliFormat::JsonObjectBuilder json({{QLatin1String("sectorDegrees"), rose.sectorDegrees},
                                       {QLatin1String("byVelocity"), rose.byVelocity},
                                       {QLatin1String("points"), rose.points},
                                       {QLatin1String("declination"), picture.notes.declination},
                                       {QLatin1String("sectors"), CliFormat::JsonList(sectors)}});
    // When the notes mark the vector azimuth as unreliable, the key is left out entirely rather
    // than written with a value.
    if (!picture.notes.unreliable)
        json.Add({{QLatin1String("vectorAzimuth"), picture.notes.vectorAzimuth}});
    return json.Text();
}

// The rose of the well (the rows of its summary period) as a picture and, when asked, as JSON.
int WriteRose(const WellChart& chart, const QString& file, const QString& out, const QSize& size,
              int sector, bool byVelocity, bool json) {
    // The summary period is read from the file that Period::FileFor names for the well file. If it
    // cannot be read, the command ends with BadInput before anything is drawn or printed.
    const ResultWith<SummaryPeriod> period = Period::Read(Period::FileFor(file));
    if (!period.result.ok) {
        CliErr(period.result.message);
        return CliExit::BadInput;
    }
    const Rose::Picture picture =
        Rose::OfWell(chart.model.table, period.value, chart.Well(), sector, byVelocity);
    // The JSON goes to standard output before the picture is written, so it is printed even when
    // writing the image fails afterwards.
    if (json)
        CliWrite(RoseJson(picture) + '\n');
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        RosePainter::Draw(painter, QRectF(image.rect()), picture.rose, picture.notes);
    }
    if (!GraphPrint::WriteImage(image, out)) {
        CliErr(QStringLiteral("ostrane-cli graph: cannot write %1").arg(out));
        return CliExit::Failure;
    }
    return CliExit::Ok;
}

int RunGraph(const QStringList& args) {
    std::optional<int> width;
    std::optional<int> height;
    CliOptions::Parser parser(QStringLiteral("graph"));
    // Exactly two positional arguments are expected: positional[0] is the well file and
    // positional[1] is the output picture.
    parser.Positional(2, QStringLiteral("FILE OUT"), QStringLiteral("FILE and OUT expected"));
    parser.Value(
        QStringLiteral("--width"), QStringLiteral("PIXELS"),
        CliOptions::Integer(width, 100, 30000, QStringLiteral("a width of 100 to 30000 pixels")));
    parser.Value(
        QStringLiteral("--height"), QStringLiteral("PIXELS"),
        CliOptions::Integer(height, 100, 30000, QStringLiteral("a height of 100 to 30000 pixels")));
    bool rose = false, byVelocity = false, json = false;
    std::optional<int> sector;
    parser.Switch(QStringLiteral("--rose"), &rose,
                  QStringLiteral("the direction rose of the well in place of the graph"));
    // The value is accepted only when it parses as an integer and Rose::IsSectorChoice allows it.
    // For example, "20" or "ten" returns false and leaves sector unset.
    parser.Value(QStringLiteral("--sector"), QStringLiteral("DEGREES"),
                 {QStringLiteral("10, 15 or 30"), [&sector](const QString& v) {
                      bool ok = false;
                      const int d = v.toInt(&ok);
                      if (!ok || !Rose::IsSectorChoice(d))
                          return false;
                      sector = d;
                      return true;
                  }});
    parser.Switch(QStringLiteral("--by-velocity"), &byVelocity,
                  QStringLiteral("rose sectors as long as their summed velocity"));
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("also print the rose's sectors as one JSON object"));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    // The rose options are refused here rather than silently ignored when the ordinary graph is
    // drawn.
    if (!rose && (sector || byVelocity || json))
        return parser.Refuse(QStringLiteral("--sector, --by-velocity and --json go with --rose"));
    // OUT is checked against both the well file and its period file, so a picture never overwrites
    // its own input. A refusal ends the command with BadInput before the well is loaded.
    if (RefuseOutput(QStringLiteral("ostrane-cli graph"), positional[1],
                     {positional[0], Period::FileFor(positional[0])}))
        return CliExit::BadInput;
    const std::optional<WellChart> chart = LoadWellChart(positional[0]);
    if (!chart)
        return CliExit::BadInput;
    // The rose defaults to a 600 x 600 picture with 15-degree sectors. A --width or --height given
    // on the command line replaces only that dimension.
    if (rose)
        return WriteRose(*chart, positional[0], positional[1],
                         QSize(width.value_or(600), height.value_or(600)), sector.value_or(15),
                         byVelocity, json);
    // The graph defaults to 800 x 600. The view is resized to this size before Show, and
    // WriteGraph receives the same size.
    const QSize size(width.value_or(800), height.value_or(600));
    ChartView view;
    view.resize(size);
    view.Show(chart->model);
    if (!GraphPrint::WriteGraph(view, positional[1], size)) {
        CliErr(QStringLiteral("ostrane-cli graph: cannot write %1").arg(positional[1]));
        return CliExit::Failure;
    }
    return CliExit::Ok;
}

const CliRegistration kGraph({QStringLiteral("graph"), kSynopsis,
                              QStringLiteral("write the graph of a document as a picture (jpg, "
                                             "bmp, png, svg, pdf or wmf by extension)"),
                              RunGraph, [](const QStringList&) { return true; }});

} // namespace
