/*
 * Tests how a summary period limits the summary. Period::Rows picks the numbers of the table rows
 * that fall between an optional from and to time of day, after a number of skipped minutes.
 * Period::Compute gives the figures of just those rows, with a period text. SummaryPage::Layout
 * shows that text on a row of its own. Period::Write and Period::Read keep the period in a file
 * beside the document.
 */
#include "TestProfile.h"

#include "graph/core/ChartTable.h"
#include "graph/core/SummaryPage.h"
#include "graph/core/SummaryPeriod.h"

#include "PeriodOf.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One logged row; the label is the time of day that the period is matched against.
struct Row {
    const char* label;
    double direction;
    double velocity;
};

// Table rows count from 1, so entry 0 becomes row 1. Column 1 holds direction, column 2 velocity
// and column 4 a fixed 10; column 3 is left unset.
ChartTable TableOf(const std::vector<Row>& rows) {
    ChartTable t;
    t.SetRowCount(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        t.SetData(r, 1, rows[i].direction);
        t.SetData(r, 2, rows[i].velocity);
        t.SetData(r, 4, 10);
        t.SetRowLabel(r, QString::fromLatin1(rows[i].label));
    }
    return t;
}

// A log of ten minutes from 10:00, one row a minute; a stirred start (fast, scattered).
const std::vector<Row> kLog = {
    {"10:00:00", 200, 90}, {"10:01:00", 20, 80}, {"10:02:00", 100, 12}, {"10:03:00", 102, 10},
    {"10:04:00", 98, 11},  {"10:05:00", 101, 9}, {"10:06:00", 99, 10},  {"10:07:00", 100, 12},
    {"10:08:00", 97, 11},  {"10:09:00", 103, 9},
};

} // namespace

TEST(SummaryPeriod, SelectsTheRowsOfThePeriod) {
    const ChartTable log = TableOf(kLog);
    // Labels roll past midnight and one label is not a time; the expected rows below leave that
    // "edited" row out of every bounded or skipping period.
    const ChartTable night = TableOf({{"23:58:00", 1, 1},
                                      {"23:59:30", 1, 1},
                                      {"00:00:30", 1, 1},
                                      {"00:02:00", 1, 1},
                                      {"edited", 1, 1},
                                      {"00:04:00", 1, 1}});
    // Expected rows are 1-based row numbers. The skip counts from the log's first row, and the
    // later of the skip and from wins: "skip beyond from" gives 10:00 + 3 = 10:03, which is past
    // 10:01, so rows 4 (10:03) and 5 (10:04, to included).
    const struct {
        const char* what;
        const ChartTable& table;
        SummaryPeriod period;
        std::vector<int> rows;
    } cases[] = {
        {"none", log, SummaryPeriod(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"skip 2 minutes", log, PeriodOf(nullptr, nullptr, 2), {3, 4, 5, 6, 7, 8, 9, 10}},
        {"from-to, ends included", log, PeriodOf("10:02", "10:05:00"), {3, 4, 5, 6}},
        {"from only", log, PeriodOf("10:08:00", nullptr), {9, 10}},
        {"to only", log, PeriodOf(nullptr, "10:01:30"), {1, 2}},
        {"skip beyond from", log, PeriodOf("10:01", "10:04", 3), {4, 5}},
        {"before the log", log, PeriodOf("09:00", "09:30"), {}},
        {"across midnight", night, PeriodOf("23:59", "00:03"), {2, 3, 4}},
        {"skip across midnight", night, PeriodOf(nullptr, nullptr, 4), {4, 6}},
        {"start after midnight", night, PeriodOf("00:01", nullptr), {4, 6}},
    };
    // Each case names itself on failure, so one bad case does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ(Period::Rows(c.table, c.period), c.rows) << c.what;
}

// The period changes the summary's figures, exactly to those of its rows, and nothing else:
// the table stays as it was, and the first and last time stay those of the whole log.
TEST(SummaryPeriod, FiguresAreThoseOfTheRowsInThePeriod) {
    const ChartTable log = TableOf(kLog);
    // A copy, compared at the end, to show that computing a period leaves the table as it was.
    const ChartTable before = log;
    const SummaryFigures whole = Period::Compute(log, SummaryPeriod());
    EXPECT_EQ(whole, Summary::Compute(log));
    EXPECT_TRUE(whole.period.isEmpty());

    const SummaryFigures part = Period::Compute(log, PeriodOf(nullptr, nullptr, 2));
    // The expected figures are those of rows 3 to 10 alone; only the times and period text differ
    // from a plain summary.
    SummaryFigures expected =
        Summary::Compute(TableOf(std::vector<Row>(kLog.begin() + 2, kLog.end())));
    expected.firstTime = "10:00:00";
    expected.lastTime = "10:09:00";
    // The text is first and last time in the period, then kept of total points: 8 of 10.
    expected.period = "10:02:00 - 10:09:00 (8 of 10 points)";
    EXPECT_EQ(part, expected);
    // The stirred first two rows (velocities 90 and 80) lift the whole log's average, so equal
    // averages would mean the period was ignored.
    EXPECT_NE(part.velocity.average, whole.velocity.average);
    EXPECT_EQ(log, before);

    const SummaryFigures empty = Period::Compute(log, PeriodOf("09:00", "09:30"));
    EXPECT_EQ(empty.pointCount, 0);
    EXPECT_EQ(empty.period, "no points (0 of 10 points)");
}

TEST(SummaryPeriod, PageNamesThePeriodOnARowOfItsOwn) {
    // A fixed 10 pixels per character and 20 per line make the layout's positions predictable.
    class Metrics final : public PageTextMetrics {
    public:
        int Width(const QString& text) const override { return int(text.size()) * 10; }
        int Height() const override { return 20; }
    } metrics;
    const ChartWell well{"North", "Mar 22, 2017", "40 ft", 0.0};
    const ChartTable log = TableOf(kLog);
    const SummaryPageLayout whole =
        SummaryPage::Layout(well, Period::Compute(log, SummaryPeriod()), metrics, 1200);
    const SummaryPageLayout part =
        SummaryPage::Layout(well, Period::Compute(log, PeriodOf("10:02", "10:05")), metrics, 1200);
    const auto find = [](const SummaryPageLayout& page, const QString& text) {
        for (const PageText& t : page.texts)
            if (t.text == text)
                return std::optional<PageText>(t);
        return std::optional<PageText>();
    };
    EXPECT_FALSE(find(whole, "Period:"));
    ASSERT_TRUE(find(part, "Period:"));
    EXPECT_EQ(find(part, "Period:")->y, 360); // under "Data Points:" at 330
    ASSERT_TRUE(find(part, "10:02:00 - 10:05:00 (4 of 10 points)"));
    EXPECT_TRUE(find(part, "10:00:00 - 10:09:00")); // the time of the whole log
    // The extra period row pushes every later row down by one row step of 30.
    EXPECT_EQ(find(part, "Avg Dir")->y, find(whole, "Avg Dir")->y + 30);
}

TEST(SummaryPeriod, FileKeepsThePeriodAndRefusesBadValues) {
    const QString doc = QDir(TestScratchDir()).filePath("w.vnl");
    // The period file takes the document's name with a .VTP extension, whether the document ends
    // in .vnl or .VTC.
    const QString path = Period::FileFor(doc);
    EXPECT_EQ(path, QDir(TestScratchDir()).filePath("w.VTP"));
    EXPECT_EQ(Period::FileFor(QDir(TestScratchDir()).filePath("w.VTC")), path);
    // A missing file is no error and reads as an unset period.
    ASSERT_TRUE(Period::Read(path).result.ok); // no file: no period
    EXPECT_FALSE(Period::Read(path).value.IsSet());

    // Edge values that must round-trip: a to time of 00:00 and a skip of 1440 minutes, a whole
    // day.
    for (const SummaryPeriod& p : {PeriodOf("10:02", "10:40:05", 3), PeriodOf(nullptr, "00:00"),
                                   PeriodOf(nullptr, nullptr, 1440)}) {
        const Result written = Period::Write(path, p);
        ASSERT_TRUE(written.ok) << written.message.toStdString();
        const ResultWith<SummaryPeriod> read = Period::Read(path);
        EXPECT_TRUE(read.result.ok);
        EXPECT_EQ(read.value, p);
    }
    ASSERT_TRUE(Period::Write(path, SummaryPeriod()).ok);
    EXPECT_FALSE(QFile::exists(path)); // no period: no file

    // An hour of 25, a letter in the minutes, a negative skip and a skip that is not a number.
    // Each is refused, and the message names the file and the trimmed line.
    for (const char* bad : {"From=25:00\n", "To=10:1x\n", "SkipMinutes=-1\n", "SkipMinutes=x\n"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Period]\n") + bad);
        f.close();
        const Result read = Period::Read(path).result;
        EXPECT_FALSE(read.ok) << bad;
        EXPECT_EQ(read.message, QStringLiteral("The summary period %1 holds a bad value: %2")
                                    .arg(path, QString::fromLatin1(bad).trimmed()));
    }
}
