// ostrane-cli graph FILE OUT: the graph of a well written as a picture, drawn by the graph
// pane's own chart view (offscreen), in the format OUT's extension names.
#include "Cli.h"
#include "CliOptions.h"
#include "WellChart.h"

#include "graph/ChartView.h"
#include "graph/GraphPrint.h"

namespace {

const QString kSynopsis = QStringLiteral("graph FILE OUT [--width PIXELS] [--height PIXELS]");

int RunGraph(const QStringList& args) {
    std::optional<int> width;
    std::optional<int> height;
    CliOptions::Parser parser(QStringLiteral("graph"));
    parser.Positional(2, QStringLiteral("FILE OUT"), QStringLiteral("FILE and OUT expected"));
    parser.Value(
        QStringLiteral("--width"), QStringLiteral("PIXELS"),
        CliOptions::Integer(width, 100, 30000, QStringLiteral("a width of 100 to 30000 pixels")));
    parser.Value(
        QStringLiteral("--height"), QStringLiteral("PIXELS"),
        CliOptions::Integer(height, 100, 30000, QStringLiteral("a height of 100 to 30000 pixels")));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    const std::optional<WellChart> chart = LoadWellChart(positional[0]);
    if (!chart)
        return CliExit::BadInput;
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
