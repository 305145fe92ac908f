// ostrane-cli summary FILE: the well analysis summary of a document, computed by the graph's
// own code over the same rows the graph charts (the points with particles).
#include "Cli.h"
#include "CliOptions.h"
#include "RecordFormat.h"
#include "WellChart.h"

#include "framework/ReportFont.h"
#include "graph/core/SummaryPeriod.h"
#include "graph/widgets/GraphPrint.h"

#include <algorithm>

namespace {

// Usage line for the command. Each option it names is registered in RunSummary.
const QString kSynopsis =
    QStringLiteral("summary FILE [--json] [--page OUT] [--units US|metric] [--factor F] "
                   "[--from T] [--to T] [--skip-minutes N] [--whole-log]");

// Gives the five statistics of one spread as a nested object in stored units. Unlike the text
// rows, no velocity factor is applied.
CliFormat::JsonText SpreadJson(const SummaryFigures::Spread& s) {
    return CliFormat::JsonNested({{QLatin1String("average"), s.average},
                                  {QLatin1String("median"), s.median},
                                  {QLatin1String("minimum"), s.minimum},
                                  {QLatin1String("maximum"), s.maximum},
                                  {QLatin1String("stdDev"), s.stdDev}});
}

// Builds the summary object in a fixed member order, with both spreads nested through SpreadJson.
QByteArray SummaryJson(const SummaryFigures& f) {
    CliFormat::JsonObjectBuilder json({{QLatin1String("points"), f.pointCount},
                                       {QLatin1String("firstTime"), f.firstTime},
                                       {QLatin1String("lastTime"), f.lastTime},
                                       {QLatin1String("direction"), SpreadJson(f.direction)},
                                       {QLatin1String("velocity"), SpreadJson(f.velocity)},
                                       {QLatin1String("vectorAzimuth"), f.vectorAzimuth},
                                       {QLatin1String("vectorVelocity"), f.vectorVelocity},
                                       {QLatin1String("unreliable"), f.unreliable},
                                       {QLatin1String("resultantLength"), f.resultantLength},
                                       {QLatin1String("rayleighP"), f.rayleighP}});
    // Only a well with points below resolution has the member, and only a summary of a
    // period the period.
    if (f.belowResolution > 0)
        json.Add({{QLatin1String("belowResolution"), f.belowResolution}});
    if (!f.period.isEmpty())
        json.Add({{QLatin1String("period"), f.period}});
    return json.Text();
}

// Two decimals, with a leading space for values that are not negative, so signed and unsigned
// figures line up: 3.14159 gives " 3.14" and -2.5 gives "-2.50".
QString Figure(double v) {
    return QString::asprintf("% 3.2f", v);
}

// Builds one table row. The label is padded on the right to labelWidth (the negative field width),
// and each statistic is multiplied by factor and right-aligned in ten columns. With factor 0.5, an
// average of 2.0 prints as 1.00.
QString SpreadLine(const QString& label, const SummaryFigures::Spread& s, double factor,
                   int labelWidth) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(label, -labelWidth)
        .arg(Figure(s.average * factor), 10)
        .arg(Figure(s.median * factor), 10)
        .arg(Figure(s.minimum * factor), 10)
        .arg(Figure(s.maximum * factor), 10)
        .arg(Figure(s.stdDev * factor), 10);
}

// The figures in the order of the printed summary page.
void PrintText(const WellHeader& well, const SummaryFigures& f, const VelocityUnits& units) {
    // The declination always carries a sign: -3.5 gives -3.50 and 12 gives +12.00.
    CliOut(QStringLiteral("Well Name:   %1\nDepth:       %2\nMag. Dec.:   %3\nDate:        %4\n"
                          "Time:        %5 - %6\nData Points: %7")
               .arg(well.wellName, well.depth,
                    QString::asprintf("%+3.2f", well.declination).trimmed(), well.date, f.firstTime,
                    f.lastTime, Summary::PointCountText(f)));
    if (!f.period.isEmpty())
        CliOut(QStringLiteral("Period:      %1").arg(f.period));
    CliOut(QString());
    // The label column fits the velocity rows' labels: at least 26 characters, which the
    // standard rows of either units fit, so their texts line up alike.
    const std::vector<VelocityRow> rows = Velocity::Rows(units);
    int width = 26;
    for (const VelocityRow& row : rows)
        width = std::max(width, int(row.label.size()));
    // The heading uses the same label width and ten-column fields as SpreadLine, so each title
    // sits above its figures.
    const QString columns = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                .arg(QString(), -width)
                                .arg(QStringLiteral("Avg"), 10)
                                .arg(QStringLiteral("Med"), 10)
                                .arg(QStringLiteral("Min"), 10)
                                .arg(QStringLiteral("Max"), 10)
                                .arg(QStringLiteral("Std Dev"), 10);
    CliOut(columns);
    // Direction is printed once and unscaled. Velocity is printed once per units row, scaled by
    // factor over divisor, so a row with factor 2 and divisor 4 shows half the stored value.
    CliOut(SpreadLine(QStringLiteral("Direction:"), f.direction, 1.0, width));
    for (const VelocityRow& row : rows)
        CliOut(SpreadLine(row.label, f.velocity, row.factor / row.divisor, width));
    CliOut(QString());
    CliOut(Summary::VectorText(f));
    CliOut(Summary::ConsistencyText(f));
}

// Reads the options, settles the units and the period, summarises the file, prints text or JSON
// and, when --page is given, writes the printed page. A bad option, a refused output, an
// unreadable stored period or a failed summary give BadInput; a page that cannot be written gives
// Failure.
int RunSummary(const QStringList& args) {
    bool json = false;
    QString page;
    CliOptions::Parser parser(QStringLiteral("summary"));
    parser.Positional(1, QStringLiteral("FILE"), QStringLiteral("one FILE expected"));
    parser.Switch(QStringLiteral("--json"), &json,
                  QStringLiteral("print the figures as one JSON object"));
    parser.Value(QStringLiteral("--page"), QStringLiteral("OUT"),
                 CliOptions::NonEmpty(page, QStringLiteral("a file name (.pdf or .png)")));
    // The profile's units unless the command line names others.
    VelocityUnits units = VelocityUnits::Load();
    parser.Value(QStringLiteral("--units"), QStringLiteral("US|metric"),
                 {QStringLiteral("US or metric"), [&units](const QString& v) {
                      // An unknown word yields no value, and returning false rejects the option.
                      const std::optional<bool> metric = VelocityUnits::ParseMetric(v);
                      if (metric)
                          units.metric = *metric;
                      return metric.has_value();
                  }});
    // The factor replaces the units' own factor. A value that ParseFactor cannot accept leaves
    // none and is rejected.
    parser.Value(QStringLiteral("--factor"), QStringLiteral("F"),
                 {QStringLiteral("a borehole correction factor above 1, at most 100"),
                  [&units](const QString& v) {
                      units.ownFactor = VelocityUnits::ParseFactor(v);
                      return units.ownFactor.has_value();
                  }});
    // The period stored with the well unless the command line gives one.
    SummaryPeriod given;
    bool periodGiven = false, wholeLog = false;
    // Makes a reader for --from or --to that writes into the given end of the period. Naming
    // either option marks the period as given, so the stored one is not read.
    const auto time = [&](std::optional<int>& target) -> CliOptions::ValueReader {
        return {QStringLiteral("a time of day, HH:MM or HH:MM:SS"),
                [&target, &periodGiven](const QString& v) {
                    target = SummaryPeriod::ParseTime(v);
                    periodGiven = true;
                    return target.has_value();
                }};
    };
    parser.Value(QStringLiteral("--from"), QStringLiteral("T"), time(given.from));
    parser.Value(QStringLiteral("--to"), QStringLiteral("T"), time(given.to));
    std::optional<int> skip;
    parser.Value(QStringLiteral("--skip-minutes"), QStringLiteral("N"),
                 CliOptions::Integer(skip, 0, 24 * 60, QStringLiteral("minutes, 0 to 1440")));
    parser.Switch(QStringLiteral("--whole-log"), &wholeLog,
                  QStringLiteral("summarise every point, also when the well has a period"));
    QStringList positional;
    if (const auto done = parser.Read(args, &positional))
        return *done;
    // Any skip from 0 to 1440 minutes, even 0, counts as a period from the command line.
    if (skip) {
        given.skipMinutes = *skip;
        periodGiven = true;
    }
    // With --whole-log, given stays as constructed and is what the summary receives. Combining it
    // with --from, --to or --skip-minutes is refused.
    if (wholeLog && periodGiven)
        return parser.Refuse(QStringLiteral("--whole-log and a period exclude each other"));
    // The page name is checked against the document and its period file before any figures are
    // computed.
    if (!page.isEmpty() && RefuseOutput(QStringLiteral("ostrane-cli summary"), page,
                                        {positional.first(), Period::FileFor(positional.first())}))
        return CliExit::BadInput;
    SummaryPeriod period = given;
    if (!periodGiven && !wholeLog) {
        // A stored period that cannot be read stops the command, even though the whole log could
        // still be summarised.
        const ResultWith<SummaryPeriod> stored = Period::Read(Period::FileFor(positional.first()));
        if (!stored.result.ok) {
            CliErr(stored.result.message);
            return CliExit::BadInput;
        }
        period = stored.value;
    }
    // The figures (and the page's rose) are read from the file in passes, in memory that
    // does not grow with the well.
    const std::optional<WellSummary> summary =
        SummariseWell(positional.first(), period, !page.isEmpty());
    if (!summary)
        return CliExit::BadInput;
    const SummaryFigures& figures = summary->figures;
    if (json)
        CliWrite(SummaryJson(figures) + '\n');
    else
        PrintText(summary->header, figures, units);
    // The page takes the header, the same figures as the text or JSON, the saved report font, the
    // units in effect and the rose.
    if (!page.isEmpty()) {
        PrintContent content;
        content.well = summary->Well();
        content.figures = figures;
        content.font = ReportFont::Load();
        content.units = units;
        content.rose = summary->rose;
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
                                    // Reports whether the arguments contain the literal --page.
                                    return args.contains(QStringLiteral("--page"));
                                }});

} // namespace
