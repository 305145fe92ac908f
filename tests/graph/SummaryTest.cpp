#include "graph/core/Summary.h"
#include "graph/core/ChartRows.h"
#include "graph/core/ChartTable.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace {

struct Sample {
    double direction;
    double velocity;
};

ChartTable TableOf(const std::vector<Sample>& samples) {
    ChartTable t;
    std::int64_t time = 1490205933;
    for (const Sample& s : samples)
        ChartRows::Append(t, {time++, s.direction, s.velocity, 12, 0});
    return t;
}

// Directions compared on the circle, so 359.9999999 and 0 are the same.
::testing::AssertionResult SameDirection(double actual, double expected) {
    const double gap = std::fabs(std::remainder(actual - expected, 360.0));
    if (gap < 1e-6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

TEST(Summary, EmptyTableGivesZerosAndNoDirection) {
    const SummaryFigures f = Summary::Compute(ChartTable());
    EXPECT_EQ(f.pointCount, 0);
    EXPECT_TRUE(f.firstTime.isEmpty());
    EXPECT_TRUE(f.lastTime.isEmpty());
    for (const SummaryFigures::Spread* s : {&f.direction, &f.velocity}) {
        EXPECT_EQ(s->average, 0.0);
        EXPECT_EQ(s->median, 0.0);
        EXPECT_EQ(s->minimum, 0.0);
        EXPECT_EQ(s->maximum, 0.0);
        EXPECT_EQ(s->stdDev, 0.0);
    }
    EXPECT_TRUE(f.unreliable);
    EXPECT_LT(f.vectorAzimuth, 0.0);
    EXPECT_EQ(f.vectorVelocity, 0.0);
}

// The middle value, or the mean of the two middle ones; not the element after the middle.
TEST(Summary, MedianIsTheTrueMedian) {
    const struct {
        std::vector<double> velocities;
        double median;
    } cases[] = {
        {{7.0}, 7.0},
        {{4.0, 2.0}, 3.0},
        {{9.0, 1.0, 5.0}, 5.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.5},
        // Fewer rows after more: nothing of the summary before may count.
        {{8.0, 6.0}, 7.0},
    };
    for (const auto& c : cases) {
        std::vector<Sample> samples;
        for (double v : c.velocities)
            samples.push_back({100.0 + v, v}); // directions close together, same order
        const SummaryFigures f = Summary::Compute(TableOf(samples));
        SCOPED_TRACE(c.velocities.size());
        EXPECT_DOUBLE_EQ(f.velocity.median, c.median);
        EXPECT_TRUE(SameDirection(f.direction.median, 100.0 + c.median));
    }
}

TEST(Summary, VelocityFiguresArePlainStatistics) {
    const SummaryFigures f = Summary::Compute(
        TableOf({{10, 2}, {10, 4}, {10, 4}, {10, 4}, {10, 5}, {10, 5}, {10, 7}, {10, 9}}));
    EXPECT_EQ(f.pointCount, 8);
    EXPECT_DOUBLE_EQ(f.velocity.average, 5.0);
    EXPECT_DOUBLE_EQ(f.velocity.stdDev, 2.0); // population, not sample
    EXPECT_DOUBLE_EQ(f.velocity.minimum, 2.0);
    EXPECT_DOUBLE_EQ(f.velocity.maximum, 9.0);
    EXPECT_DOUBLE_EQ(f.velocity.median, 4.5);
}

// Direction figures are taken on the circle around the circular mean.
TEST(Summary, DirectionFiguresAreCircular) {
    const struct {
        std::vector<double> directions;
        double average, median, minimum, maximum, stdDev;
    } cases[] = {
        {{350.0, 10.0}, 0.0, 0.0, 350.0, 10.0, 10.0},
        {{10.0, 350.0, 0.0}, 0.0, 0.0, 350.0, 10.0, std::sqrt(200.0 / 3.0)},
        {{30.0, 60.0}, 45.0, 45.0, 30.0, 60.0, 15.0},
        {{170.0, 200.0, 185.0}, 185.0, 185.0, 170.0, 200.0, std::sqrt(150.0)},
        {{355.0, 365.0}, 0.0, 0.0, 355.0, 5.0, 5.0}, // 365 from a damaged file is 5
    };
    for (const auto& c : cases) {
        std::vector<Sample> samples;
        for (double d : c.directions)
            samples.push_back({d, 1.0});
        SCOPED_TRACE(c.directions.front());
        const SummaryFigures f = Summary::Compute(TableOf(samples));
        EXPECT_TRUE(SameDirection(f.direction.average, c.average));
        EXPECT_TRUE(SameDirection(f.direction.median, c.median));
        EXPECT_TRUE(SameDirection(f.direction.minimum, c.minimum));
        EXPECT_TRUE(SameDirection(f.direction.maximum, c.maximum));
        EXPECT_NEAR(f.direction.stdDev, c.stdDev, 1e-9);
        for (double v :
             {f.direction.average, f.direction.median, f.direction.minimum, f.direction.maximum}) {
            EXPECT_GE(v, 0.0);
            EXPECT_LT(v, 360.0);
        }
    }
}

TEST(Summary, VectorAzimuthIsTheDirectionOfTheMeanVelocityVector) {
    const struct {
        std::vector<Sample> samples;
        double azimuth;
        double velocity;
    } cases[] = {
        {{{30, 2}, {60, 2}}, 45.0, 2.0 * std::cos(15.0 * M_PI / 180.0)},
        {{{120, 2}, {150, 2}}, 135.0, 2.0 * std::cos(15.0 * M_PI / 180.0)},
        {{{210, 2}, {240, 2}}, 225.0, 2.0 * std::cos(15.0 * M_PI / 180.0)},
        {{{300, 2}, {330, 2}}, 315.0, 2.0 * std::cos(15.0 * M_PI / 180.0)},
        // A clear flow toward about 160 degrees, which a vote of quadrants called unreliable.
        {{{190, 1}, {190, 1}, {60, 1}},
         std::atan2(2 * std::sin(190 * M_PI / 180) + std::sin(60 * M_PI / 180),
                    2 * std::cos(190 * M_PI / 180) + std::cos(60 * M_PI / 180)) *
             180 / M_PI,
         std::hypot(2 * std::sin(190 * M_PI / 180) + std::sin(60 * M_PI / 180),
                    2 * std::cos(190 * M_PI / 180) + std::cos(60 * M_PI / 180)) /
             3},
        // North: the mean of 350 and 10 points north, not south.
        {{{350, 3}, {10, 3}}, 0.0, 3.0 * std::cos(10.0 * M_PI / 180.0)},
        // The faster flow weighs more.
        {{{0, 1}, {90, 3}}, std::atan2(3.0, 1.0) * 180 / M_PI, std::hypot(3.0, 1.0) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.azimuth);
        const SummaryFigures f = Summary::Compute(TableOf(c.samples));
        EXPECT_FALSE(f.unreliable);
        EXPECT_TRUE(SameDirection(f.vectorAzimuth, c.azimuth));
        EXPECT_NEAR(f.vectorVelocity, c.velocity, 1e-9);
    }
    EXPECT_NEAR(Summary::Compute(TableOf({{190, 1}, {190, 1}, {60, 1}})).vectorAzimuth, 160.5, 0.1);
}

TEST(Summary, NoDirectionWhenTheVectorsCancel) {
    const std::vector<Sample> cases[] = {
        {{0, 5}, {180, 5}},
        {{10, 0}, {70, 0}}, // no flow at all
        {{0, 2}, {120, 2}, {240, 2}},
    };
    for (const auto& samples : cases) {
        const SummaryFigures f = Summary::Compute(TableOf(samples));
        EXPECT_TRUE(f.unreliable);
        EXPECT_LT(f.vectorAzimuth, 0.0);
        EXPECT_NEAR(f.vectorVelocity, 0.0, 1e-9);
        EXPECT_TRUE(std::isfinite(f.direction.average));
    }
}

TEST(Summary, DirectionConsistency) {
    const SummaryFigures same =
        Summary::Compute(TableOf({{42, 1}, {42, 2}, {42, 3}, {42, 4}, {42, 5}, {42, 6}}));
    EXPECT_NEAR(same.resultantLength, 1.0, 1e-12);
    EXPECT_LT(same.rayleighP, 0.01);

    const SummaryFigures spread = Summary::Compute(TableOf({{0, 1}, {90, 1}, {180, 1}, {270, 1}}));
    EXPECT_NEAR(spread.resultantLength, 0.0, 1e-12);
    EXPECT_NEAR(spread.rayleighP, 1.0, 1e-9);

    // Zar's worked example: n = 8 and r = 0.82 give p of about 0.002.
    EXPECT_NEAR(Summary::RayleighP(8, 0.82), 0.002, 0.0003);
    // More agreeing directions make the direction more certain.
    EXPECT_LT(Summary::RayleighP(30, 0.5), Summary::RayleighP(10, 0.5));
    EXPECT_EQ(Summary::RayleighP(0, 0.0), 1.0);
}

// The summary of the first rows of a table is that of a table with only those rows.
TEST(Summary, FirstRowsOfATable) {
    const std::vector<Sample> first = {{350, 2}, {10, 4}, {20, 1}};
    std::vector<Sample> all = first;
    all.insert(all.end(), {{180, 9}, {200, 8}});
    const ChartTable t = TableOf(all);
    EXPECT_EQ(Summary::Compute(t, 3), Summary::Compute(TableOf(first)));
    EXPECT_EQ(Summary::Compute(t, 0), Summary::Compute(ChartTable()));
    EXPECT_EQ(Summary::Compute(t, 99), Summary::Compute(t)); // no more rows than there are
}

TEST(Summary, TimesAreTheFirstAndLastRowLabels) {
    const ChartTable t = TableOf({{1, 1}, {2, 2}, {3, 3}});
    const SummaryFigures f = Summary::Compute(t);
    EXPECT_EQ(f.firstTime, t.RowLabel(1));
    EXPECT_EQ(f.lastTime, t.RowLabel(3));
    EXPECT_NE(f.firstTime, f.lastTime);
}

TEST(ChartRows, PointsBecomeRowsOnlyWithParticles) {
    ChartTable t;
    const std::int64_t time = QDateTime(QDate(2017, 3, 22), QTime(14, 5, 33)).toSecsSinceEpoch();
    EXPECT_FALSE(ChartRows::Append(t, {time, 10.0, 20.0, 0, 'A'}));
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_TRUE(ChartRows::Append(t, {time, 10.0, 20.0, 7, 0}));
    EXPECT_TRUE(ChartRows::Append(t, {time + 1, 30.0, 40.0, 9, 'B'}));
    ASSERT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.RowLabel(1), QStringLiteral("14:05:33"));
    EXPECT_EQ(t.RowLabel(2), QStringLiteral("14:05:34"));
    EXPECT_EQ(t.Data(1, 1), 10.0);
    EXPECT_EQ(t.Data(1, 2), 20.0);
    EXPECT_TRUE(t.IsNull(1, 3)); // no marker: nothing written
    EXPECT_EQ(t.Data(1, 4), 7.0);
    // A marked point sits just above the axis, 361 and its letter in thousandths.
    EXPECT_EQ(t.Data(2, 3), ChartRows::MarkerValue('B'));
    EXPECT_NEAR(t.Data(2, 3), 361.0, 0.1);
    EXPECT_FALSE(t.IsNull(2, 3));
    EXPECT_EQ(ChartRows::MarkerLetter(t, 2), 'B');
    EXPECT_EQ(ChartRows::MarkerLetter(t, 1), 0);
    t.SetData(2, 3, ChartRows::kMarkerValue); // a chart of an older version: no letter known
    EXPECT_EQ(ChartRows::MarkerLetter(t, 2), 0);
}

// The labels agree with the local time zone, also across daylight saving changes (where the
// offset is cached) and before 1970.
TEST(ChartRows, TimeLabelsAreLocalTimesOfDay) {
    const QByteArray saved = qgetenv("TZ");
    for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "UTC"}) {
        qputenv("TZ", zone);
        tzset();
        const std::int64_t starts[] = {1489302000 - 3600, 1491062400 - 3600, 1509861600 - 3600,
                                       -86400 * 3 - 7};
        for (std::int64_t start : starts) {
            for (std::int64_t t = start; t < start + 2 * 3600; t += 97) {
                ASSERT_EQ(ChartRows::TimeLabel(t),
                          QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss")))
                    << zone << " " << t;
            }
        }
    }
    qputenv("TZ", saved);
    tzset();
}

// Labels are kept in the row up to 10 bytes and beside it beyond: both read back whole,
// whatever replaced them, and a table cut short forgets the labels of the rows it lost.
TEST(ChartTable, RowLabelsOfEveryLength) {
    const QString shortLabel = QStringLiteral("14:05:33");
    const QString exactly14 = QStringLiteral("ABCDEFGHIJKLMN");
    const QString longLabel = QStringLiteral("Pump test, day 2 \u00B0 north");
    ChartTable t;
    t.SetRowCount(3);
    t.SetRowLabel(1, longLabel);
    t.SetRowLabel(2, exactly14);
    t.SetRowLabel(3, longLabel);
    EXPECT_EQ(t.RowLabel(1), longLabel);
    EXPECT_EQ(t.RowLabel(2), exactly14);
    t.SetRowLabel(2, QStringLiteral("ABCDEFGHIJ")); // the longest kept in the row
    EXPECT_EQ(t.RowLabel(2), QStringLiteral("ABCDEFGHIJ"));
    t.SetRowLabel(1, shortLabel); // a long label replaced by a short one
    EXPECT_EQ(t.RowLabel(1), shortLabel);
    t.SetRowLabel(2, longLabel);
    EXPECT_EQ(t.RowLabel(2), longLabel);

    ChartTable same;
    same.SetRowCount(3);
    same.SetRowLabel(1, longLabel);
    same.SetRowLabel(1, shortLabel);
    same.SetRowLabel(2, longLabel);
    same.SetRowLabel(3, longLabel);
    EXPECT_EQ(same, t);

    t.SetRowCount(2);
    t.SetRowCount(3);
    EXPECT_TRUE(t.RowLabel(3).isEmpty());
    EXPECT_EQ(t.RowLabel(2), longLabel);
}

TEST(ChartTable, OutOfRangeCellsReadEmptyAndIgnoreWrites) {
    ChartTable t;
    t.SetRowCount(2);
    t.SetData(0, 1, 5.0);
    t.SetData(3, 1, 5.0);
    t.SetData(1, 5, 5.0);
    t.SetRowLabel(9, QStringLiteral("x"));
    EXPECT_EQ(t.Data(-1, 1), 0.0);
    EXPECT_TRUE(t.IsNull(1, 1));
    EXPECT_TRUE(t.RowLabel(0).isEmpty());
    t.SetData(2, 4, 8.0);
    t.SetColumnCount(3); // an older model: column 4 goes
    EXPECT_TRUE(t.IsNull(2, 4));
    EXPECT_TRUE(t.ColumnLabel(4).isEmpty());
    t.SetColumnCount(4);
    EXPECT_TRUE(t.IsNull(2, 4));
    t.SetRowCount(-3);
    EXPECT_EQ(t.RowCount(), 0);
}

} // namespace

// Points below resolution count in every figure and are told apart in the point count.
TEST(Summary, PointsBelowResolutionAreCountedApart) {
    ChartTable t;
    ChartRows::Append(t, {1490205933, 90.0, 30.0, 12, 0, true});
    ChartRows::Append(t, {1490205934, 90.0, 10.0, 12, 0});
    ChartRows::Append(t, {1490205935, 90.0, 20.0, 0, 0, true}); // no particles: no row
    ChartRows::Append(t, {1490205936, 90.0, 20.0, 9, 'C', true});
    const SummaryFigures f = Summary::Compute(t);
    EXPECT_EQ(f.pointCount, 3);
    EXPECT_EQ(f.belowResolution, 2);
    EXPECT_DOUBLE_EQ(f.velocity.average, 20.0);
    EXPECT_EQ(Summary::PointCountText(f), QStringLiteral("3  (2 points below resolution)"));

    const SummaryFigures plain = Summary::Compute(TableOf({{90.0, 30.0}, {90.0, 10.0}}));
    EXPECT_EQ(plain.belowResolution, 0);
    EXPECT_EQ(Summary::PointCountText(plain), QStringLiteral("2"));
}
