/*
 * Tests of ChartBuilder, run against a fake document, with no pane or file behind it. The fixture
 * wires one ChartModel, a FakeDocument and the default graph items into a builder, then feeds it
 * points through AddPoint. Each test checks what the builder wrote into the model (table rows,
 * footnote, title, axes, series) and what it handed the document through SetSummaryStatistics.
 * Tests that check generated text call ResetChart first, as the pane does when it starts.
 */
#include "graph/core/ChartBuilder.h"
#include "graph/core/ChartDocument.h"
#include "graph/core/ChartRows.h"
#include "graph/core/PointStyles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The document side of the pane, recording what the pane hands it.
class FakeDocument : public ChartDocument {
public:
    // The fixed path and well give the generated footnote's second line and the generated title a
    // known text.
    QString PathName() const override { return QStringLiteral("/wells/MW-7.vnl"); }
    ChartWell Well() const override { return {"MW-7", "Mar 22, 2017", "42 ft"}; }
    bool TakeOpenedMark() override { return false; }
    bool IsOlderFormat() const override { return false; }
    std::int64_t RecordsRead() const override { return 0; }
    // Only counted: these tests look at how many points reached the statistics, not at their
    // values.
    void AddToStatistics(double, double) override { ++added; }
    std::unique_ptr<LogFigures> NewLogFigures() const override { return nullptr; }
    void TakeLogFigures(std::unique_ptr<LogFigures>) override {}
    void ResetStatistics() override {}
    void SetSummaryStatistics(int c, double a, double v) override {
        ++summaries;
        count = c;
        azimuth = a;
        velocity = v;
    }
    double SummaryAzimuth() const override { return azimuth; }
    double SummaryVelocity() const override { return velocity; }
    void RebuildFromTable(const ChartTable&) override {}
    void RereadFile() override {}
    // Always a failure with an empty message, so nothing here reads a log.
    ResultWith<std::unique_ptr<ChartPointReader>> OpenLog() override {
        return ResultWith<std::unique_ptr<ChartPointReader>>::Failure(Result::Failure(QString()));
    }
    std::optional<ChartPoint> PointOf(const HintObject&) const override { return std::nullopt; }
    void SetSeriesShown(int, bool) override {}

    int added = 0;
    int summaries = 0;
    // These starting values are ones no real summary gives, so a document the builder never
    // touched still shows them; the empty-table test relies on count staying -7.
    int count = -7;
    double azimuth = -99.0;
    double velocity = -99.0;
};

struct Fixture : ::testing::Test {
    ChartModel model;
    FakeDocument doc;
    GraphItems items = MakeGraphItems();
    ChartBuilder builder{model, doc, items};

    // Points run one second apart, with velocity 2.0, particle count 3 and no marker; bulk is
    // passed to AddPoint as during a load.
    void Add(int n, double direction = 10.0, bool bulk = false) {
        for (int i = 0; i < n; ++i)
            builder.AddPoint({1490205933 + i, direction, 2.0, 3, 0}, bulk);
    }
};

using ChartBuilderTest = Fixture;

// 31 points give no summary and the 32nd gives one counting 32. The 64 bulk points add rows but
// start no summary.
TEST_F(ChartBuilderTest, SummaryEvery32ndPointButNotDuringALoad) {
    Add(31);
    EXPECT_EQ(doc.summaries, 0);
    Add(1);
    EXPECT_EQ(doc.summaries, 1);
    EXPECT_EQ(doc.count, 32);
    Add(64, 10.0, true);
    EXPECT_EQ(doc.summaries, 1);
    // 32 + 64 rows = 96: the particle-less point neither adds a row nor advances the countdown.
    builder.AddPoint({0, 1.0, 1.0, 0, 0}); // no particles: no row, no countdown
    EXPECT_EQ(model.table.RowCount(), 96);
}

// A live point costs the same however long the chart is: the summary every 32nd point comes
// from running sums, the full figures only when asked for. Both must be exactly those of a
// computation over the rows the table had at the summary, bit for bit.
TEST_F(ChartBuilderTest, SummaryOfAGrowingChartIsExactlyTheFullComputation) {
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255));
    const auto addVaried = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int row = model.table.RowCount();
            // Varied figures make the sums nontrivial: row 0 gives 300° at 0.5, row 1 gives 337°
            // at 1.75, row 2 gives 14° at 3.0.
            builder.AddPoint({1490205933 + row, std::fmod(300.0 + 37.0 * row, 360.0),
                              0.5 + (row % 7) * 1.25, 3, 0});
        }
    };
    // 100 rows, so rows 97 to 100 come after the last summary.
    addVaried(100); // summaries at rows 32, 64 and 96
    EXPECT_EQ(doc.summaries, 3);
    // The second argument limits the computation to the first 96 rows.
    const SummaryFigures at96 = Summary::Compute(model.table, 96);
    EXPECT_EQ(at96.pointCount, 96);
    EXPECT_EQ(doc.count, 96);
    // Exact equality, not EXPECT_NEAR: the running sums must match the full computation bit for
    // bit.
    EXPECT_EQ(doc.azimuth, at96.vectorAzimuth);
    EXPECT_EQ(doc.velocity, at96.vectorVelocity);
    EXPECT_TRUE(model.footnote.startsWith(
        QString::asprintf("Vel. Vector: %3.2f - Actual Vel (um/sec): %4.2f\n", at96.vectorAzimuth,
                          at96.vectorVelocity)));
    // The rows added since do not count until the next summary.
    EXPECT_EQ(builder.Figures(), at96);

    // Brings the figures up to all 100 rows and tells the document the new count.
    builder.ComputeSummary(); // as printing does
    EXPECT_EQ(builder.Figures(), Summary::Compute(model.table));
    EXPECT_EQ(doc.count, 100);

    // A reload empties the table; the last summary stays until the next one.
    const SummaryFigures before = builder.Figures();
    // Clear empties the table but keeps the last figures.
    builder.Clear();
    EXPECT_EQ(builder.Figures(), before);
    addVaried(5);
    builder.ComputeSummary();
    EXPECT_EQ(builder.Figures(), Summary::Compute(model.table));
    EXPECT_EQ(builder.Figures().pointCount, 5);

    // A table read from a model file is summed afresh.
    ChartModel read;
    for (int i = 0; i < 40; ++i)
        ChartRows::Append(read.table, {1490205933 + i, 10.0 * i, 2.0, 3, 0});
    // The table is replaced beneath the builder, so ReplayRows must re-sum it before the summary
    // can be right.
    model = read;
    builder.ReplayRows();
    builder.ComputeSummary();
    EXPECT_EQ(builder.Figures(), Summary::Compute(model.table));
    EXPECT_EQ(doc.count, 40);
}

// With no rows, ComputeSummary neither calls the document nor rewrites the footnote.
TEST_F(ChartBuilderTest, EmptyTableLeavesDocumentAndFootnoteAlone) {
    model.footnote = QStringLiteral("Vel. Vector: 1.00 - Actual Vel (um/sec): 2.00\nold");
    builder.ComputeSummary();
    EXPECT_EQ(doc.summaries, 0);
    EXPECT_EQ(doc.count, -7);
    EXPECT_TRUE(model.footnote.endsWith(QStringLiteral("old")));
    EXPECT_EQ(builder.Figures().pointCount, 0);
}

TEST_F(ChartBuilderTest, UserFootnoteSurvivesUntilReset) {
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255)); // as the pane starts
    Add(1);
    builder.ComputeSummary();
    // One point at 10° and 2.0 gives these figures; the second line is the document's path padded
    // with spaces.
    EXPECT_EQ(model.footnote, QStringLiteral("Vel. Vector: 10.00 - Actual Vel (um/sec): 2.00\n"
                                             "/wells/MW-7.vnl       "));
    // A footnote the builder did not generate is kept through later summaries.
    model.footnote = QStringLiteral("Pump test, day 2");
    Add(40);
    builder.ComputeSummary();
    EXPECT_EQ(model.footnote, QStringLiteral("Pump test, day 2"));
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255));
    EXPECT_TRUE(model.footnote.startsWith(QStringLiteral("Vel. Vector: 10.00")));
}

// The designer's title stays through every refresh (new points, a chart read again on
// reopening, a changed well) until the chart is reset.
TEST_F(ChartBuilderTest, UserTitleSurvivesUntilReset) {
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255));
    // The generated title is built from the three fields of FakeDocument::Well.
    EXPECT_EQ(model.title, QStringLiteral("MW-7\nDate: Mar 22, 2017 - Depth 42 ft"));
    EXPECT_TRUE(ChartBuilder::IsGeneratedTitle(model.title));
    model.title = QStringLiteral("Pump test\nsecond day");
    Add(40);
    builder.ComputeSummary();
    builder.RefreshFootnote(true);
    builder.SetTitle();
    EXPECT_EQ(model.title, QStringLiteral("Pump test\nsecond day"));
    // A generated title of the well as it was is brought up to date.
    model.title = QStringLiteral("MW-6\nDate: Jan 01, 2016 - Depth 3 m");
    builder.SetTitle();
    EXPECT_EQ(model.title, QStringLiteral("MW-7\nDate: Mar 22, 2017 - Depth 42 ft"));
    model.title = QStringLiteral("Mine");
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255));
    EXPECT_EQ(model.title, QStringLiteral("MW-7\nDate: Mar 22, 2017 - Depth 42 ft"));
}

TEST_F(ChartBuilderTest, UnreliableFootnoteIsReplacedWhenADirectionAppears) {
    builder.ResetChart(ChartFontSpec(), Rgb(255, 255, 255));
    // Opposite directions at equal velocity give no direction, so the footnote says the summary is
    // unreliable.
    builder.AddPoint({0, 0.0, 5.0, 3, 0});
    builder.AddPoint({1, 180.0, 5.0, 3, 0});
    builder.ComputeSummary();
    EXPECT_EQ(model.footnote, QStringLiteral("Unreliable For Directional Determination"));
    // With a third point at 90°, the vector points at 90 and the generated footnote returns.
    builder.AddPoint({2, 90.0, 5.0, 3, 0});
    builder.ComputeSummary();
    EXPECT_TRUE(model.footnote.startsWith(QStringLiteral("Vel. Vector: 90.00")));
}

TEST_F(ChartBuilderTest, ResetGivesTheChartItsLook) {
    Add(9);
    // The items' colour, style and pen width are copied onto the series by ResetChart.
    items[1].color = Rgb(0, 0, 255);
    items[1].style = 14;
    items[2].penWidth = 2.0;
    builder.ResetChart({QStringLiteral("DejaVu Sans"), 10.0, 1}, Rgb(1, 2, 3));
    const ChartAxis& time = model.axes[ChartModel::TimeAxis];
    // Rows are numbered from 1, so the title spans the labels of rows 1 and 9.
    EXPECT_EQ(time.title, QStringLiteral("Time (9 Data Points %1 - %2)")
                              .arg(model.table.RowLabel(1), model.table.RowLabel(9)));
    // Nine rows give two divisions per label, as the quarter-of-the-rows rule in the form tests
    // expects.
    EXPECT_EQ(time.divisionsPerLabel, 2);
    const ChartAxis& direction = model.axes[ChartModel::DirectionAxis];
    EXPECT_EQ(direction.title, QStringLiteral("Direction"));
    EXPECT_FALSE(direction.automatic);
    EXPECT_EQ(direction.maximum, 360.0);
    EXPECT_EQ(direction.majorDivisions, 6);
    EXPECT_EQ(model.axes[ChartModel::VelocityAxis].title, QStringLiteral("Velocity - um/sec"));
    EXPECT_TRUE(model.axes[ChartModel::VelocityAxis].automatic);
    EXPECT_TRUE(model.series[1].secondaryAxis);
    EXPECT_FALSE(model.series[0].secondaryAxis);
    EXPECT_EQ(model.series[1].markerColor, Rgb(0, 0, 255));
    EXPECT_EQ(model.series[1].fillColor, Rgb(0, 0, 255));
    EXPECT_EQ(model.series[1].markerStyle, 14);
    EXPECT_EQ(model.series[2].penWidth, 2.0); // the item's own width on reset
    builder.ApplyAllStyles(true);
    // The same series after ApplyAllStyles(true) has pen width zero, unlike on reset.
    EXPECT_EQ(model.series[2].penWidth, 0.0); // zero after a load or the colours dialog
    EXPECT_EQ(model.backdrop, Rgb(1, 2, 3));
    EXPECT_EQ(model.font.face, QStringLiteral("DejaVu Sans"));
}

TEST_F(ChartBuilderTest, OlderModelGainsParticleCountAsGreenSquares) {
    // Three columns stand for an older model, one without the particle count column.
    model.table.SetColumnCount(3);
    EXPECT_TRUE(builder.AddParticleCountColumn());
    EXPECT_EQ(model.table.ColumnCount(), 4);
    EXPECT_EQ(model.table.ColumnLabel(4), QStringLiteral("Particle Count"));
    const ChartSeries& s = model.series[3];
    EXPECT_EQ(s.markerStyle, PointStyles::kSquare);
    EXPECT_EQ(s.markerSize, 4.0);
    EXPECT_EQ(s.markerColor, Rgb(0, 128, 0));
    EXPECT_EQ(s.fillColor, Rgb(0, 128, 0));
    EXPECT_EQ(s.lineStyle, 0);
    // The column is now there, so a second call adds nothing and returns false.
    EXPECT_FALSE(builder.AddParticleCountColumn());
}

} // namespace
