#include "PaneFixture.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "document/VnlFormat.h"
#include "framework/CmdTarget.h"
#include "framework/CommandIds.h"
#include "framework/Profile.h"
#include "framework/ReportFont.h"
#include "graph/core/ChartModelFile.h"
#include "graph/core/ChartRows.h"
#include "graph/core/GraphCommands.h"
#include "graph/core/GraphSettings.h"
#include "graph/core/Summary.h"
#include "graph/widgets/ChartForm.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/ColorButton.h"
#include "graph/widgets/DataLabel.h"
#include "graph/widgets/GraphColorDlg.h"
#include "graph/widgets/GraphOutput.h"
#include "run/DocumentChart.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const std::vector<Sample> kNorth = {
    {350.0, 2.0, 5}, {180.0, 90.0, 0}, {10.0, 4.0, 5, 'A'}, {0.0, 3.0, 7}};

TEST(ChartForm, RebuildsFromTheDocumentWithoutAModel) {
    Pane pane(WellWith(kNorth));
    ASSERT_TRUE(pane.form->IsLoading());
    ASSERT_NE(pane.form->ProgressLabel(), nullptr);
    EXPECT_EQ(pane.form->ProgressLabel()->text(), CChartForm::kReadingText);
    EXPECT_FALSE(pane.form->Chart()->isVisibleTo(pane.form.get()));

    pane.FinishLoad();
    EXPECT_EQ(pane.form->ProgressLabel(), nullptr);
    EXPECT_TRUE(pane.form->Chart()->isVisibleTo(pane.form.get()));
    const ChartTable& t = pane.Table();
    ASSERT_EQ(t.RowCount(), 3); // the point without particles is not charted
    EXPECT_EQ(pane.doc.Statistics().maxVelocity, 90.0); // but the log's figures count it
    EXPECT_EQ(ChartRows::MarkerLetter(t, 2), 'A');
    EXPECT_TRUE(t.IsNull(1, 3));
    EXPECT_EQ(t.Data(3, 4), 7.0);

    // The summary of the rows, and the document's copies of it.
    const SummaryFigures& f = pane.form->Figures();
    EXPECT_EQ(f.pointCount, 3);
    EXPECT_FALSE(f.unreliable);
    EXPECT_LT(std::fabs(std::remainder(f.vectorAzimuth, 360.0)), 5.0); // north, not south
    EXPECT_EQ(pane.doc.Statistics().pointCount, 3.0);
    EXPECT_DOUBLE_EQ(pane.doc.Statistics().summaryDirection, f.vectorAzimuth);
    EXPECT_TRUE(pane.form->Model().footnote.startsWith(QString::asprintf(
        "Vel. Vector: %3.2f - Actual Vel (um/sec): %4.2f\n", f.vectorAzimuth, f.vectorVelocity)));
    EXPECT_EQ(pane.form->Model().title, QStringLiteral("MW-7\nDate: Mar 22, 2017 - Depth 42 ft"));
    // The title counts the rows the load brought, not those before it.
    EXPECT_EQ(pane.form->Model().axes[ChartModel::TimeAxis].title,
              QStringLiteral("Time (3 Data Points %1 - %2)").arg(t.RowLabel(1), t.RowLabel(3)));
    EXPECT_EQ(pane.form->Chart()->Plot()->xAxis->label(),
              pane.form->Model().axes[ChartModel::TimeAxis].title);
    EXPECT_EQ(pane.form->TooltipText(1),
              QStringLiteral("Direction: 350.00  Velocity: 2.00  Particle Count:   5  Time: ") +
                  t.RowLabel(1));
    // A marked point's tip names its letter, and the chart writes it beside the marker.
    EXPECT_EQ(pane.form->TooltipText(2),
              QStringLiteral("Direction: 10.00  Velocity: 4.00  Particle Count:   5  Time: ") +
                  t.RowLabel(2) + QStringLiteral("  Marker: A"));
    EXPECT_EQ(pane.form->Chart()->Letters(), QStringList{"A"});
}

// The read-out's "Data Points" is the summary's count, however long the well: a day at one
// point per 2 s is 43,200, beyond what 16 bits hold.
TEST(ChartForm, TheSummaryCountReachesTheReadOutUncut) {
    Pane pane(WellWith(kNorth));
    pane.FinishLoad();
    for (const int count : {32767, 32768, 43200, 2000000000}) {
        pane.link.SetSummaryStatistics(count, 12.0, 3.0);
        EXPECT_EQ(pane.doc.Statistics().pointCount, double(count));
    }
}

TEST(ChartForm, ClosingWritesTheModelAndOpeningReadsIt) {
    const QString path = WellWith(kNorth);
    ChartModel closed;
    {
        Pane pane(path);
        pane.FinishLoad();
        pane.Close();
        closed = pane.form->Model();
    }
    const QString model = ChartModelFile::NameFor(path);
    ASSERT_TRUE(QFile::exists(model));
    EXPECT_NE(model, path);
    {
        Pane pane(path);
        EXPECT_TRUE(pane.form->IsLoading()); // the model is read on the loader thread
        pane.FinishLoad();
        EXPECT_EQ(pane.Table(), closed.table);
        // The chart file keeps no times: the rows take them from the well again, for the
        // time axis.
        for (int r = 1; r <= 3; ++r) {
            EXPECT_NE(closed.table.RowTime(r), ChartTable::kNoTime);
            EXPECT_EQ(pane.Table().RowTime(r), closed.table.RowTime(r)) << r;
        }
        EXPECT_EQ(pane.doc.Statistics().pointCount, 3.0);
        EXPECT_EQ(pane.form->Model().axes[ChartModel::TimeAxis].title,
                  QStringLiteral("Time (3 Data Points %1 - %2)")
                      .arg(closed.table.RowLabel(1), closed.table.RowLabel(3)));
    }
    // The chart is the model's, not rebuilt from the log: a model of other figures shows them.
    ChartModel other = closed;
    other.table.SetData(1, 2, 77.0);
    ASSERT_TRUE(ChartModelFile::Write(model, other).ok);
    {
        Pane pane(path);
        pane.FinishLoad();
        EXPECT_EQ(pane.Table(), other.table);
        EXPECT_EQ(pane.Table().RowTime(3), closed.table.RowTime(3));
    }
    // A label the designer changed no longer tells which point a row was: no row takes a
    // time, and the axis reads the labels.
    other.table.SetRowLabel(2, QStringLiteral("pump on"));
    ASSERT_TRUE(ChartModelFile::Write(model, other).ok);
    {
        Pane pane(path);
        pane.FinishLoad();
        EXPECT_EQ(pane.Table(), other.table);
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(pane.Table().RowTime(r), ChartTable::kNoTime) << r;
    }
    // Closing before the model is there leaves the model file as it was (the pane's table is
    // still empty).
    {
        QFile before(model);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        Pane pane(path);
        ASSERT_TRUE(pane.form->IsLoading());
        pane.Close();
        QFile after(model);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
    }
    // A damaged model starts a rebuild, silently (no prompt is scripted).
    QFile f(model);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(30);
    f.write("garbage");
    f.close();
    Pane pane(path);
    EXPECT_TRUE(pane.form->IsLoading());
    pane.FinishLoad();
    EXPECT_EQ(pane.Table(), closed.table);
}

// A model stored beside a well is taken only for the well it was made from: records added
// after it (an import by the command line), another well of the same size copied over it, a
// model of an older program (no stamp), or a chart that missed a record the well holds all
// make the pane rebuild the chart from the well, so it shows what the well holds.
TEST(ChartForm, AModelOfAnotherStateOfTheWellIsRebuilt) {
    const auto later = [](const QString& path) {
        // A file's time has the resolution of the system's clock tick: make it plainly later.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, st.st_mtim.tv_nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    const auto rewriteModel = [](const QString& model, const std::function<void(ChartModel&)>& f) {
        ChartModel m;
        ASSERT_TRUE(ChartModelFile::Read(model, m).ok);
        m.table.SetData(1, 2, 77.0); // a value the well does not hold
        f(m);
        ASSERT_TRUE(ChartModelFile::Write(model, m).ok);
    };
    const struct {
        const char* name;
        std::function<void(const QString& well, const QString& model)> change;
        int rows;         // of the chart rebuilt from the well
        double velocity1; // of its first row
    } cases[] = {
        {"records imported",
         [](const QString& well, const QString&) {
             CDataPoint p;
             p.time = 1490206933;
             p.direction = 20.0;
             p.velocity = 6.0;
             p.particleCount = 4;
             const DataRecord::Bytes b = DataRecord::Encode(p);
             ASSERT_TRUE(
                 VnlFile::AppendRecords(
                     well, QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())))
                     .ok);
         },
         4, 2.0},
        {"another well of the same size copied over it",
         [&](const QString& well, const QString&) {
             WellWith({{350.0, 9.0, 5}, {180.0, 90.0, 0}, {10.0, 4.0, 5, 'A'}, {0.0, 3.0, 7}});
             later(well);
         },
         3, 9.0},
        {"a model without a stamp",
         [&](const QString&, const QString& model) {
             rewriteModel(model, [](ChartModel& m) { m.well = WellStamp(); });
         },
         3, 2.0},
        {"a chart that missed a record",
         [&](const QString&, const QString& model) {
             rewriteModel(model, [](ChartModel& m) { --m.well.records; });
         },
         3, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WellWith(kNorth);
        const QString model = ChartModelFile::NameFor(path);
        QFile::remove(model);
        {
            Pane pane(path);
            pane.FinishLoad();
            pane.Close();
        }
        // The model as stored is taken while the well stays as it was.
        rewriteModel(model, [](ChartModel&) {});
        {
            Pane pane(path);
            pane.FinishLoad();
            EXPECT_EQ(pane.Table().Data(1, 2), 77.0);
        }
        c.change(path, model);
        Pane pane(path);
        pane.FinishLoad();
        EXPECT_EQ(pane.Table().RowCount(), c.rows);
        EXPECT_EQ(pane.Table().Data(1, 2), c.velocity1);
        EXPECT_EQ(pane.form->Figures().pointCount, c.rows);
    }
}

// The document's figures of a loaded well are made on the loader thread and taken in one
// update, from the log and from a model alike: the views hear of them once, not once a point,
// and the figures are those of adding the points one by one.
TEST(ChartForm, TheFiguresOfALoadArriveInOneUpdate) {
    std::vector<Sample> samples;
    LogStatistics expected;
    for (int i = 0; i < 3000; ++i) {
        samples.push_back({double((i * 37) % 360), 1.0 + (i % 50) * 0.5, i % 7});
        expected.Add(samples.back().direction, samples.back().velocity);
    }
    const QString path = WellWith(samples);
    QFile::remove(ChartModelFile::NameFor(path));
    for (const char* from : {"the log", "the model"}) {
        SCOPED_TRACE(from);
        Pane pane(path);
        pane.FinishLoad();
        EXPECT_LE(pane.other.updates, 3); // the figures, the summary's count and vector
        const LogStatistics& got = pane.doc.Statistics();
        EXPECT_EQ(got.added, std::string(from) == "the log" ? 3000 : pane.Table().RowCount());
        if (std::string(from) == "the log") {
            EXPECT_EQ(got.directionSum, expected.directionSum);
            EXPECT_EQ(got.velocitySum, expected.velocitySum);
            EXPECT_EQ(got.sumVSin, expected.sumVSin);
            EXPECT_EQ(got.minVelocity, expected.minVelocity);
            EXPECT_EQ(got.maxDirection, expected.maxDirection);
        }
        pane.Close();
    }
}

TEST(ChartForm, LivePointsFollowTheAddingRules) {
    Pane pane(WellWith({}));
    pane.FinishLoad();
    pane.doc.SetLogFilter(0, 1000);
    const auto log = [&](double d, double v, int count, std::uint8_t marker = 0) {
        MeasurementResult m;
        m.direction = d;
        m.velocity = v;
        m.matchCount = count;
        m.marker = marker;
        ASSERT_EQ(pane.doc.AppendMeasurement(m), 1);
    };
    log(90.0, 5.0, 3);
    log(91.0, 6.0, 0); // logged, never charted
    log(92.0, 7.0, 4, 'Q');
    // The graph takes a point when its record is in the file, not when it is queued.
    EXPECT_EQ(pane.form->LiveQueued(), 0);
    ASSERT_TRUE(pane.doc.WaitUntilShown(std::chrono::seconds(10)));
    EXPECT_EQ(pane.form->LiveQueued(), 3);
    for (int i = 0; i < 3; ++i)
        pane.form->Tick(); // one live point per tick
    EXPECT_EQ(pane.form->LiveQueued(), 0);
    ASSERT_EQ(pane.Table().RowCount(), 2);
    EXPECT_EQ(ChartRows::MarkerLetter(pane.Table(), 2), 'Q');

    // "Graphing" off: points are logged, not charted; "Reload Log Data" brings them back.
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::Graphing));
    EXPECT_FALSE(pane.form->IsGraphing());
    log(93.0, 8.0, 5);
    ASSERT_TRUE(pane.doc.WaitUntilShown(std::chrono::seconds(10)));
    EXPECT_EQ(pane.form->LiveQueued(), 0);
    CommandState state;
    pane.doc.UpdateAllViews(nullptr, DocHint::GraphingState, &state);
    EXPECT_FALSE(state.checked);
    pane.doc.Writer()->WaitUntilWritten(std::chrono::seconds(10));
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::ReloadLogData));
    pane.FinishLoad();
    EXPECT_EQ(pane.Table().RowCount(), 3);
    EXPECT_EQ(pane.doc.Statistics().pointCount, 3.0);
}

// Live points reach the drawing one by one, and the summary they feed is exact whenever it is
// shown: the document's copies (the read-out, the footnote) every 32nd point, and the whole
// figures when a page is printed.
TEST(ChartForm, LivePointsReachTheDrawingAndTheSummary) {
    Pane pane(WellWith(kNorth));
    pane.FinishLoad();
    EXPECT_EQ(pane.form->Chart()->Rows(), 3); // the load fed the view
    for (int i = 0; i < 40; ++i) {
        CDataPoint p;
        p.time = 1490206000 + i;
        p.direction = std::fmod(20.0 + 13.0 * i, 360.0);
        p.velocity = 1.0 + i % 5;
        p.particleCount = 4;
        pane.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&p));
        pane.form->Tick();
        ASSERT_EQ(pane.form->Chart()->Rows(), 4 + i);
    }
    // The loaded rows count towards the 32: row 32 brought the last summary.
    const SummaryFigures at32 = Summary::Compute(pane.Table(), 32);
    EXPECT_EQ(pane.doc.Statistics().pointCount, 32.0);
    EXPECT_EQ(pane.doc.Statistics().summaryDirection, at32.vectorAzimuth);
    EXPECT_EQ(pane.doc.Statistics().summaryVelocity, at32.vectorVelocity);
    EXPECT_TRUE(pane.form->Model().footnote.startsWith(
        QString::asprintf("Vel. Vector: %3.2f - Actual Vel (um/sec): %4.2f\n", at32.vectorAzimuth,
                          at32.vectorVelocity)));
    EXPECT_EQ(pane.form->Figures(), at32);

    // Printing computes the summary first: every row counts.
    const PrintContent content = GraphOutput::ContentFor(*pane.form, PrintChoice::Summary);
    EXPECT_EQ(content.figures, Summary::Compute(pane.Table()));
    EXPECT_EQ(content.figures.pointCount, 43);
    EXPECT_EQ(pane.doc.Statistics().pointCount, 43.0);
}

// ---- The time axis, read from the drawn chart ----------------------------------------------

// A chart whose only visible series is the direction, drawn as filled blue squares, and
// the velocity as filled red squares: their pixels are found in the picture.
ChartModel TwoSeriesModel(const std::vector<std::pair<std::int64_t, double>>& points) {
    ChartModel model;
    ChartAxis& direction = model.axes[ChartModel::DirectionAxis];
    direction.automatic = false;
    direction.maximum = 360.0;
    direction.majorDivisions = 6;
    for (int s = 0; s < ChartModel::kSeriesCount; ++s)
        model.series[std::size_t(s)].hidden = s > 1;
    model.series[0] = {true, 10, 6.0, 0.0, Rgb(0, 0, 255), Rgb(0, 0, 255), 0, 0, false, false};
    model.series[1] = {true, 10, 6.0, 0.0, Rgb(255, 0, 0), Rgb(255, 0, 0), 0, 0, false, true};
    for (const auto& [time, velocity] : points)
        ChartRows::Append(model.table, {time, 90.0, velocity, 5, 0});
    return model;
}

// The centres of the runs of columns that hold a colour, left to right, in the lower half of
// the picture (the legend is in the upper).
std::vector<double> ColumnsOf(const QImage& image, QRgb colour) {
    std::vector<double> centres;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        bool found = false;
        for (int y = image.height() / 2; x < image.width() && y < image.height() && !found; ++y)
            found = image.pixel(x, y) == colour;
        if (found && start < 0)
            start = x;
        if (!found && start >= 0) {
            centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

int PixelsOf(const QImage& image, QRgb colour, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.rect().contains(x, y) && image.pixel(x, y) == colour;
    return n;
}

TEST(ChartView, TheTimeAxisIsProportionalToTime) {
    // Points 3 s apart, a gap of 60 s, points 3 s apart again.
    const std::int64_t t0 = 1490205933;
    const ChartModel model =
        TwoSeriesModel({{t0, 50}, {t0 + 3, 50}, {t0 + 63, 50}, {t0 + 66, 50}, {t0 + 69, 50}});
    ChartView view;
    view.resize(800, 400);
    view.Show(model);
    const QRgb blue = qRgb(0, 0, 255);
    std::vector<double> x = ColumnsOf(view.Picture(view.size()), blue);
    ASSERT_EQ(x.size(), 5u);
    const double step = x[1] - x[0];
    EXPECT_GT(step, 10.0);
    EXPECT_NEAR(x[2] - x[1], 20.0 * step, 3.0); // the gap looks like the 60 s it was
    EXPECT_NEAR(x[3] - x[2], step, 1.5);
    EXPECT_NEAR(x[4] - x[3], step, 1.5);
    // Zoomed in by keys on the last points, the gap runs out of sight; Home shows all again.
    for (int i = 0; i < 4; ++i)
        view.ZoomTime(0.8);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view.HandleKey(&right));
    EXPECT_TRUE(view.IsZoomed());
    std::vector<double> zoomed = ColumnsOf(view.Picture(view.size()), blue);
    ASSERT_GE(zoomed.size(), 2u);
    EXPECT_LT(zoomed.size(), 5u);
    EXPECT_GT(zoomed[1] - zoomed[0], 2.0 * step); // a closer look
    // A live point does not undo the user's zoom.
    ChartModel more = model;
    ChartRows::Append(more.table, {t0 + 72, 90.0, 50.0, 5, 0});
    view.AppendLastRow(more);
    EXPECT_TRUE(view.IsZoomed());
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    EXPECT_TRUE(view.HandleKey(&home));
    EXPECT_FALSE(view.IsZoomed());
    EXPECT_EQ(ColumnsOf(view.Picture(view.size()), blue).size(), 6u);

    // The axis of one step per point, as a choice: the gap is one step like any other.
    view.SetTimeProportional(false, model);
    x = ColumnsOf(view.Picture(view.size()), blue);
    ASSERT_EQ(x.size(), 5u);
    EXPECT_NEAR(x[2] - x[1], x[1] - x[0], 1.5);
    EXPECT_NEAR(x[4] - x[3], x[1] - x[0], 1.5);
    EXPECT_FALSE(view.ProportionalAction()->isChecked());
}

// The axis takes the points' own times, not their labels: a gap of 70 s and gaps of days and
// a month (labels of the same time of day) are drawn to scale.
TEST(ChartView, GapsOfSecondsAndDaysAreDrawnToScale) {
    const std::int64_t t0 = 1490205933;
    constexpr std::int64_t kDay = 86400;
    const struct {
        std::vector<std::int64_t> offsets;
        bool drawn; // every point apart from the others in the picture
    } cases[] = {
        {{0, 3, 73, 76}, true},
        {{0, 2 * kDay, 3 * kDay, 6 * kDay, 36 * kDay}, true},
        // 70 s beside 2 days is too small to see, but the keys still tell it.
        {{0, 70, 70 + 2 * kDay, 73 + 2 * kDay + kDay / 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.offsets));
        std::vector<std::pair<std::int64_t, double>> points;
        for (const std::int64_t dt : c.offsets)
            points.emplace_back(t0 + dt, 50.0);
        const ChartModel model = TwoSeriesModel(points);
        ChartView view;
        view.resize(800, 400);
        view.Show(model);
        for (std::size_t k = 0; k < c.offsets.size(); ++k)
            EXPECT_EQ(view.KeyOf(int(k) + 1) - view.KeyOf(1), double(c.offsets[k])) << k;
        if (!c.drawn)
            continue;
        const std::vector<double> x = ColumnsOf(view.Picture(view.size()), qRgb(0, 0, 255));
        ASSERT_EQ(x.size(), c.offsets.size());
        const double perSecond = (x.back() - x.front()) / double(c.offsets.back());
        for (std::size_t k = 1; k < c.offsets.size(); ++k)
            EXPECT_NEAR(x[k] - x[k - 1], double(c.offsets[k] - c.offsets[k - 1]) * perSecond, 2.0)
                << k;
    }
}

// The highest and lowest velocities are drawn whole, not cut in half by the plot's edge.
TEST(ChartView, TheVelocityAxisLeavesRoomForItsExtremes) {
    const std::int64_t t0 = 1490205933;
    const ChartModel model =
        TwoSeriesModel({{t0, 20}, {t0 + 10, 80}, {t0 + 20, 35}, {t0 + 30, 50}});
    ChartView view;
    view.resize(800, 400);
    view.Show(model);
    const QImage picture = view.Picture(view.size());
    const QRgb red = qRgb(255, 0, 0);
    const auto markerAt = [&](int row) {
        const QPoint at(int(view.Plot()->xAxis->coordToPixel(view.KeyOf(row))),
                        int(view.Plot()->yAxis2->coordToPixel(model.table.Data(row, 2))));
        return PixelsOf(picture, red, QRect(at - QPoint(8, 8), QSize(17, 17)));
    };
    const int middle = markerAt(3);
    ASSERT_GT(middle, 10);
    EXPECT_EQ(markerAt(1), middle); // the lowest
    EXPECT_EQ(markerAt(2), middle); // the highest
}

// Labels to times: days turn over, a clock set back stands still, a text is no time.
TEST(RowClock, TimesFromTheLabels) {
    RowClock clock;
    const struct {
        const char* label;
        double key;
    } rows[] = {{"23:59:58", 86398},   {"23:59:59", 86399}, {"00:00:03", 86403},
                {"not a time", 86403}, {"00:10:03", 87003}, {"00:00:04", 87003}, // set back
                {"00:00:10", 87009},   {"25:00:00", 87009}, {"12:00:00", 130199}};
    for (const auto& r : rows)
        EXPECT_EQ(clock.Next(QString::fromLatin1(r.label)), r.key) << r.label;
}

// A live point on a long chart draws only itself over the drawing of the others, which have
// moved by less than half a pixel since: the picture must be the whole drawing's.
TEST(ChartView, LivePointsDrawnAloneLookLikeAWholeDrawing) {
    ChartModel model;
    ChartAxis& direction = model.axes[ChartModel::DirectionAxis];
    direction.automatic = false;
    direction.maximum = 360.0;
    direction.majorDivisions = 6;
    model.axes[ChartModel::TimeAxis].divisionsPerLabel = 5000;
    for (int i = 0; i < 20000; ++i)
        ChartRows::Append(model.table, {1490205933 + i, 100.0 + 20.0 * std::sin(i * 0.01),
                                        50.0 + (i % 13), 5, 0});
    ChartView view;
    view.resize(600, 400);
    view.show();
    view.Show(model);
    int wholeDrawings = 0;
    QObject::connect(view.Plot(), &QCustomPlot::afterReplot, [&] { ++wholeDrawings; });
    for (int i = 0; i < 5; ++i) // shown, laid out and drawn
        QCoreApplication::processEvents();
    ASSERT_GT(wholeDrawings, 0);
    wholeDrawings = 0;
    const QImage before = view.grab().toImage();

    for (int i = 0; i < 8; ++i) { // far from the other directions, at the right-hand end
        ChartRows::Append(model.table, {1490225933 + i, 300.0, 60.0, 5, 0});
        view.AppendLastRow(model);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(wholeDrawings, 0);
    const QImage recent = view.grab().toImage();
    view.Plot()->replot();
    EXPECT_EQ(wholeDrawings, 1);
    const QImage whole = view.grab().toImage();
    before.save("/tmp/speed-before.png");
    recent.save("/tmp/speed-recent.png");
    whole.save("/tmp/speed-whole.png");

    // Pixels that differ in a rectangle, or outside it.
    const auto differing = [](const QImage& a, const QImage& b, const QRect& area, bool inside) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += area.contains(x, y) == inside && a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    // Only the new rows were drawn (in the strip at the right-hand end)...
    const QPoint at(int(view.Plot()->xAxis->coordToPixel(view.KeyOf(20008))),
                    int(view.Plot()->yAxis->coordToPixel(300.0)));
    EXPECT_EQ(differing(before, recent, QRect(at.x() - 15, 0, 25, view.height()), false), 0);
    // ...and the new direction markers, away from every other point, look as in the whole
    // drawing, where the other points have moved by a fraction of a pixel.
    const QRect marker(at - QPoint(15, 8), at + QPoint(8, 8));
    const int added = differing(before, whole, marker, true);
    EXPECT_GT(added, 10);
    EXPECT_LT(differing(recent, whole, marker, true), added / 4) << "added " << added;
}

// A hidden chart (the graph pane in the normal view) takes its live rows without drawing:
// drawing on a device it does not have made the painter complain on every row. It is drawn
// when it is shown.
QStringList g_painterWarnings;
void CollectPainterWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("QPainter")))
        g_painterWarnings << message;
}

TEST(ChartView, AHiddenChartDrawsWhenShown) {
    ChartModel model;
    ChartView view;
    view.resize(600, 400);
    int drawings = 0;
    QObject::connect(view.Plot(), &QCustomPlot::afterReplot, [&] { ++drawings; });
    g_painterWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectPainterWarnings);
    view.Show(model);
    for (int i = 0; i < 5; ++i) {
        ChartRows::Append(model.table,
                          {1490205933 + i, 10.0 * i, 2.0, 3, std::uint8_t(i == 2 ? 'C' : 0)});
        view.AppendLastRow(model);
        QCoreApplication::processEvents();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_painterWarnings.isEmpty()) << g_painterWarnings.join('\n').toStdString();
    EXPECT_EQ(view.Rows(), 5);
    EXPECT_EQ(view.Letters(), QStringList{"C"});
    const int hidden = drawings;
    view.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(drawings, hidden);
}

// The first drawing of a long chart comes in parts, a series of many points at a time, and
// ends as the whole drawing; a picture taken meanwhile holds every series.
TEST(ChartView, LongSeriesAreDrawnInPartsToTheWholePicture) {
    ChartModel model;
    model.axes[ChartModel::TimeAxis].divisionsPerLabel = 10000;
    for (int i = 0; i < 30000; ++i)
        ChartRows::Append(model.table, {1490205933 + i, 100.0 + 20.0 * std::sin(i * 0.01),
                                        50.0 + (i % 13), 5 + i % 3, 0});
    ChartView view;
    view.resize(600, 400);
    view.show();
    view.TakeNewRows(model);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    view.ApplyLookInParts(model);
    EXPECT_TRUE(view.IsDrawingInParts());
    const QImage meanwhile = view.Picture(QSize(300, 200)); // every series, at once
    view.ApplyLookInParts(model);
    for (int guard = 0; view.IsDrawingInParts() && guard < 100; ++guard)
        QCoreApplication::processEvents();
    ASSERT_FALSE(view.IsDrawingInParts());
    QCoreApplication::processEvents();
    const QImage parts = view.grab().toImage();
    view.Plot()->replot();
    EXPECT_EQ(parts, view.grab().toImage());
    EXPECT_EQ(meanwhile, view.Picture(QSize(300, 200)));
}

TEST(ChartForm, TimeAxisLabelsEveryQuarterOfTheRows) {
    Pane pane(WellWith({}));
    pane.FinishLoad();
    const int expected[] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3};
    pane.doc.SetLogFilter(0, 1000);
    for (int n = 1; n <= 12; ++n) {
        pane.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint,
                                static_cast<const CDataPoint*>(nullptr)); // no point: ignored
        CDataPoint p;
        p.time = 1490205933 + n;
        p.direction = 10.0;
        p.velocity = 1.0;
        p.particleCount = 2;
        pane.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&p));
        pane.form->Tick();
        EXPECT_EQ(pane.form->Model().axes[ChartModel::TimeAxis].divisionsPerLabel, expected[n - 1])
            << n << " rows";
        // The time title counts the rows during a live session, on screen too.
        const QString title = QStringLiteral("Time (%1 Data Points %2 - %3)")
                                  .arg(n)
                                  .arg(pane.Table().RowLabel(1), pane.Table().RowLabel(n));
        EXPECT_EQ(pane.form->Model().axes[ChartModel::TimeAxis].title, title);
        EXPECT_EQ(pane.form->Chart()->Plot()->xAxis->label(), title);
    }
}

// A well of the older layout whose re-generation fails (its records have the older time form
// but no "Point" before them): without a model there is no table to rebuild it from, and the
// pane must not rewrite the well from its still empty table.
TEST(ChartForm, OlderLayoutWithoutAChartKeepsItsRecords) {
    const QString path = QDir(TestScratchDir()).filePath(QStringLiteral("older.vnl"));
    WellHeader h;
    h.wellName = QStringLiteral("MW-7");
    h.date = QStringLiteral("Mar 22, 2017");
    QByteArray before = VnlFormat::EncodeHeader(h);
    for (const double direction : {400.0, -5.0}) {
        CDataPoint p;
        p.time = 1490205933;
        p.direction = direction;
        p.velocity = 1.0;
        p.particleCount = 3;
        const DataRecord::Bytes b = DataRecord::Encode(p);
        const auto t = static_cast<std::uint32_t>(p.time);
        for (int i = 0; i < 4; ++i)
            before += char((t >> (8 * i)) & 0xFF);
        before +=
            QByteArray(reinterpret_cast<const char*>(b.data()) + 12, qsizetype(b.size()) - 12);
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(before), before.size());
    }
    {
        Pane pane(path);
        ASSERT_TRUE(pane.doc.IsOlderFormat());
        pane.FinishLoad();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(ChartForm, HidingASeriesIsStoredAndDrawn) {
    Pane pane(WellWith(kNorth));
    pane.FinishLoad();
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::GraphVelocity), 0);
    EXPECT_TRUE(pane.form->Model().series[1].hidden);
    EXPECT_TRUE(pane.form->Items()[1].hidden);
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("Hidden"), -1), 1);
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("Style"), -1), 3);
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::GraphVelocity), 1);
    EXPECT_FALSE(pane.form->Model().series[1].hidden);
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("Hidden"), -1), 0);

    // A series stored hidden starts hidden, and the document's menu mark agrees.
    Profile::WriteInt(QStringLiteral("Markers"), QStringLiteral("Hidden"), 1);
    Pane next(WellWith(kNorth, "x.vnl"));
    EXPECT_TRUE(next.form->Model().series[2].hidden);
    EXPECT_TRUE(next.link.Commands().IsSeriesHidden(GraphCommands::Markers));
    EXPECT_FALSE(CommandRoute::Query({&next.doc}, Cmd::GraphMarkers).checked);

    // The document's menu command reaches the pane through the graph's commands.
    ASSERT_TRUE(next.doc.OnCmdMsg(Cmd::GraphMarkers));
    EXPECT_FALSE(next.form->Model().series[2].hidden);
    EXPECT_TRUE(CommandRoute::Query({&next.doc}, Cmd::GraphMarkers).checked);
}

// The pane draws and prints with the settings its owner stores: the defaults on an empty
// profile, and each stored value once it is there.
TEST(ChartForm, StoredSettingsReachTheChart) {
    const auto look = [](const Pane& p) {
        const ChartModel& m = p.form->Model();
        return std::tuple(m.font, m.backdrop, m.series[1].markerStyle, m.series[1].markerColor,
                          m.series[1].markerSize, m.series[3].hidden, m.hideBelowResolution);
    };
    {
        Pane pane(WellWith(kNorth));
        pane.FinishLoad();
        EXPECT_EQ(look(pane), std::tuple(ChartFontSpec{QStringLiteral("Courier New"), 8.0, 0},
                                         Rgb(255, 255, 255), 3, Rgb(200, 0, 0), 4.0, false, false));
        const GraphSettings settings = pane.form->Settings();
        EXPECT_EQ(settings.units, VelocityUnits{});
        EXPECT_EQ(settings.reportFont, ReportFont{});
    }
    const struct {
        const char* section;
        const char* key;
        QVariant value;
    } stored[] = {{"ChartFont", "FaceName", "DejaVu Sans"},
                  {"ChartFont", "Size", 11},
                  {"ChartFont", "Height", -15},
                  {"ChartFont", "Weight", 700},
                  {"BG Color", "G", 64},
                  {"Velocity", "Style", 9},
                  {"Velocity", "R", 7},
                  {"Velocity", "Size", 6},
                  {"Particle Count", "Hidden", 1},
                  {"Below Resolution", "Hidden", 1},
                  {"Summary", "Units", "metric"},
                  {"RptFont", "FaceName", "DejaVu Serif"}};
    for (const auto& c : stored) {
        if (c.value.typeId() == QMetaType::Int)
            Profile::WriteInt(c.section, c.key, c.value.toInt());
        else
            Profile::WriteString(c.section, c.key, c.value.toString());
    }
    Pane pane(WellWith(kNorth, "x.vnl"));
    pane.FinishLoad();
    EXPECT_EQ(look(pane),
              std::tuple(ChartFontSpec{QStringLiteral("DejaVu Sans"), 11.0, ChartFontSpec::kBold},
                         Rgb(255, 64, 255), 9, Rgb(7, 0, 0), 6.0, true, true));
    const GraphSettings settings = pane.form->Settings();
    EXPECT_TRUE(settings.units.metric);
    EXPECT_EQ(settings.reportFont.faceName, QStringLiteral("DejaVu Serif"));
}

// "Points Below Resolution" leaves those points out of every series; the choice is stored as
// a series' hidden flag is, and the summary counts them whether they are shown or not.
TEST(ChartForm, PointsBelowResolutionCanBeHidden) {
    const std::vector<Sample> slow = {
        {90.0, 30.0, 5, 0, true}, {92.0, 10.0, 5, 'A'}, {91.0, 12.0, 6, 'B', true}};
    Pane pane(WellWith(slow));
    pane.FinishLoad();
    const auto drawn = [](const Pane& p, int series) {
        return p.form->Chart()->SeriesPoints(series);
    };
    EXPECT_EQ(drawn(pane, 0), 3);
    EXPECT_EQ(pane.form->Figures().belowResolution, 2);
    EXPECT_TRUE(CommandRoute::Query({&pane.doc}, Cmd::GraphBelowResolution).checked);

    ASSERT_TRUE(pane.doc.OnCmdMsg(Cmd::GraphBelowResolution));
    EXPECT_TRUE(pane.form->Model().hideBelowResolution);
    EXPECT_EQ(drawn(pane, 0), 1);
    EXPECT_EQ(drawn(pane, 1), 1);
    EXPECT_EQ(drawn(pane, 2), 1) << "the marker of the hidden point goes with it";
    EXPECT_FALSE(CommandRoute::Query({&pane.doc}, Cmd::GraphBelowResolution).checked);
    EXPECT_EQ(Profile::GetInt(QStringLiteral("Below Resolution"), QStringLiteral("Hidden"), -1), 1);
    pane.form->ComputeSummary();
    EXPECT_EQ(pane.form->Figures().pointCount, 3);
    EXPECT_EQ(pane.form->Figures().belowResolution, 2);

    // A point logged while they are hidden joins them.
    CDataPoint live;
    live.time = 1490206000;
    live.direction = 93.0;
    live.velocity = 40.0;
    live.particleCount = 4;
    live.belowResolution = true;
    // As the document announces it: once its record is in the file.
    const DataRecord::Bytes record = DataRecord::Encode(live);
    ASSERT_TRUE(VnlFile::AppendRecords(pane.doc.GetPathName(),
                                       QByteArray(reinterpret_cast<const char*>(record.data()),
                                                  qsizetype(record.size())))
                    .ok);
    pane.doc.UpdateAllViews(nullptr, DocHint::NewDataPoint, static_cast<const CDataPoint*>(&live));
    pane.form->Tick();
    EXPECT_EQ(pane.form->Model().table.RowCount(), 4);
    EXPECT_EQ(drawn(pane, 0), 1);

    // The next pane starts with the stored choice, whether it rebuilds its chart or reads
    // the model that the last one wrote.
    pane.Close();
    const std::pair<QString, int> wells[] = {{WellWith(slow, "y.vnl"), 3},
                                             {pane.doc.GetPathName(), 4}}; // the live row too
    for (const auto& [path, rows] : wells) {
        Pane next(path);
        next.FinishLoad();
        ASSERT_EQ(next.form->Model().table.RowCount(), rows) << path.toStdString();
        EXPECT_EQ(next.form->Model().table.BelowResolutionCount(), rows - 1) << path.toStdString();
        EXPECT_EQ(drawn(next, 0), 1) << path.toStdString();
        EXPECT_FALSE(CommandRoute::Query({&next.doc}, Cmd::GraphBelowResolution).checked);
        ASSERT_TRUE(next.doc.OnCmdMsg(Cmd::GraphBelowResolution));
        EXPECT_EQ(drawn(next, 0), rows);
        ASSERT_TRUE(next.doc.OnCmdMsg(Cmd::GraphBelowResolution));
    }
}

TEST(ChartForm, LettersTypedIntoThePaneGoToTheOtherViews) {
    Pane pane(WellWith({}));
    QTest::keyClick(pane.form.get(), Qt::Key_K);
    QTest::keyClick(pane.form.get(), Qt::Key_5);
    QTest::keyClick(pane.form.get(), Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(pane.other.letters, QStringLiteral("KB"));
}

TEST(ChartForm, ScaleToWindowAndItsMenuMark) {
    Pane pane(WellWith({}));
    pane.form->show();
    pane.form->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.form->Chart()->geometry(), QRect(0, 0, 300, 200));
    pane.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::ScaleToWindow));
    CommandState state;
    pane.doc.UpdateAllViews(nullptr, DocHint::ScaleToWindowState, &state);
    EXPECT_FALSE(state.checked);
    pane.form->resize(500, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.form->Chart()->geometry().size(), QSize(300, 200));
}

TEST(ChartForm, ProgressLabelHiddenByDoubleClickStaysHidden) {
    Pane pane(WellWith(kNorth));
    CDataLabel* label = pane.form->ProgressLabel();
    ASSERT_NE(label, nullptr);
    pane.form->show();
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_FALSE(label->isVisible());
    pane.form->resize(700, 500);
    EXPECT_FALSE(label->isVisible());
    pane.FinishLoad();
}

} // namespace
