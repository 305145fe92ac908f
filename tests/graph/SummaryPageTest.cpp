#include "graph/core/SummaryPage.h"
#include "graph/core/ChartTable.h"
#include "graph/core/ImageFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace {

// Every character 10 units wide, lines 20 high: lineH is 30. A blank can be made narrower
// to show the padding rule in units of its own.
class FixedMetrics final : public PageTextMetrics {
public:
    explicit FixedMetrics(int blank = 10) : m_blank(blank) {}
    int Width(const QString& text) const override {
        const int blanks = int(text.count(QLatin1Char(' ')));
        return (int(text.size()) - blanks) * 10 + blanks * m_blank;
    }
    int Height() const override { return 20; }

private:
    int m_blank;
};

constexpr int kPageWidth = 1200; // colStep 200, W/8 150

ChartWell North() {
    return {QStringLiteral("North"), QStringLiteral("Mar 22, 2017"), QStringLiteral("40 ft"), -3.5};
}

SummaryFigures Figures() {
    SummaryFigures f;
    f.pointCount = 3;
    f.firstTime = QStringLiteral("14:05:33");
    f.lastTime = QStringLiteral("14:06:01");
    f.direction = {12.5, 15.0, 350.0, 30.0, 14.79};
    f.velocity = {5.25, 5.0, 2.0, 9.0, 3.33};
    f.vectorAzimuth = 18.18;
    f.vectorVelocity = 5.6;
    f.resultantLength = 0.967;
    f.rayleighP = 0.0123;
    return f;
}

std::optional<PageText> Find(const SummaryPageLayout& page, const QString& text) {
    const auto it = std::find_if(page.texts.begin(), page.texts.end(),
                                 [&](const PageText& t) { return t.text == text; });
    if (it == page.texts.end())
        return std::nullopt;
    return *it;
}

// Positions worked out by hand from the page's rules for lineH 30 and a page 1200 wide: labels
// at 200, header values after the widest label ("Data Points:", 120) + 215, the figure columns
// from x0 = max(widest column header 70 + 215, widest conversion label 110) + 202 = 487.
TEST(SummaryPage, TextsSitWhereTheLayoutRulesPutThem) {
    const SummaryPageLayout page =
        SummaryPage::Layout(North(), Figures(), FixedMetrics(), kPageWidth);
    EXPECT_EQ(page.lineH, 30);
    EXPECT_EQ(page.colStep, 200);
    EXPECT_EQ(page.x0, 487);
    const struct {
        const char* text;
        int x;
        int y;
    } cases[] = {
        {"Well Analysis Summary", 495, 120}, // 600 - 210 / 2, 4 lineH
        {"Well Name:", 200, 180},
        {"North", 335, 180},
        {"40 ft", 335, 210},
        {"-3.50", 335, 240}, // "%+3.2f"
        {"Mar 22, 2017", 335, 270},
        {"14:05:33 - 14:06:01", 335, 300},
        {"Data Points:", 200, 330},
        {"3", 335, 330},
        {"Avg Dir", 487, 450}, // 4 lineH below "Data Points:"
        {"Std Dev", 1287, 450},
        {"  12.50", 487, 495}, // padded to "Avg Dir"; lineH + lineH / 2 lower
        {" 350.00", 887, 495},
        {"Avg Vel", 487, 555}, // 2 lineH below the direction figures
        {"um/sec:", 200, 600},
        {"   5.25", 487, 600},
        {"ft/day:", 200, 630},
        {"   1.49", 487, 630}, // 5.25 x 0.2840909
        {"ft/day aquifer, factor 4:", 200, 720},
        {"   0.37", 487, 720},
        {"Velocity Vector:", 487, 810}, // 3 lineH below the last conversion row
        {"Azimuth:", 487, 855},
        {"  18.18", 637, 855}, // at x0 + W/8, padded to "9999.99"
        {"Actual Velocity", 487, 915},
        {"   5.60", 637, 960},
        {"   1.59", 637, 990},
        {"Direction consistency", 487, 1140}, // after the actual velocity rows
        {"0.967", 787, 1185},
        {"0.0123", 787, 1215},
    };
    for (const auto& c : cases) {
        const std::optional<PageText> t = Find(page, QString::fromLatin1(c.text));
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->x, c.x) << c.text;
        EXPECT_EQ(t->y, c.y) << c.text;
    }
}

// Points below resolution are named after the point count; the rest of the page stays put.
TEST(SummaryPage, PointsBelowResolutionFollowTheCount) {
    SummaryFigures f = Figures();
    const SummaryPageLayout plain = SummaryPage::Layout(North(), f, FixedMetrics(), kPageWidth);
    f.belowResolution = 2;
    const SummaryPageLayout flagged = SummaryPage::Layout(North(), f, FixedMetrics(), kPageWidth);
    EXPECT_FALSE(Find(plain, QStringLiteral("3  (2 points below resolution)")));
    const std::optional<PageText> count =
        Find(flagged, QStringLiteral("3  (2 points below resolution)"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->x, 335);
    ASSERT_EQ(flagged.texts.size(), plain.texts.size());
    for (std::size_t i = 0; i < plain.texts.size(); ++i) {
        if (plain.texts[i].text == QStringLiteral("3"))
            continue;
        EXPECT_EQ(flagged.texts[i].text, plain.texts[i].text);
        EXPECT_EQ(flagged.texts[i].x, plain.texts[i].x);
        EXPECT_EQ(flagged.texts[i].y, plain.texts[i].y);
    }
}

TEST(SummaryPage, UnderlinesRunUnderTitleHeadersAndBlocks) {
    const SummaryPageLayout page =
        SummaryPage::Layout(North(), Figures(), FixedMetrics(), kPageWidth);
    const std::vector<std::array<int, 4>> expected = {
        {495, 150, 705, 150},   // the title's width
        {487, 480, 1487, 480},  // five columns
        {487, 585, 1487, 585},  //
        {487, 840, 787, 840},   // two eighths of the page
        {487, 945, 787, 945},   //
        {487, 1170, 787, 1170}, //
    };
    ASSERT_EQ(page.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PageLine& l = page.lines[i];
        EXPECT_EQ((std::array<int, 4>{l.x1, l.y1, l.x2, l.y2}), expected[i]) << "line " << i;
    }
}

TEST(SummaryPage, PaddingFillsWithBlanksUpToTheWidth) {
    const struct {
        const char* text;
        int width;
        int blank;
        const char* padded;
    } cases[] = {
        {"12.50", 70, 10, "  12.50"},
        {"12345.67", 70, 10, "12345.67"}, // wider already: left alone
        {"1.00", 45, 2, "   1.00"},       // narrow blanks: as many as it takes
        {"1.00", 45, 0, "1.00"},          // blanks without width would never get there
    };
    for (const auto& c : cases)
        EXPECT_EQ(SummaryPage::PadTo(QString::fromLatin1(c.text), c.width, FixedMetrics(c.blank)),
                  QString::fromLatin1(c.padded))
            << c.text << " in " << c.width;
}

// Without a direction the page prints the two notes in place of the azimuth and the actual
// velocity rows; an azimuth on the circle prints them.
TEST(SummaryPage, UnreliableDirectionPrintsTheNotes) {
    const struct {
        bool unreliable;
        double azimuth;
        bool notes;
    } cases[] = {
        {true, SummaryFigures::kNoAzimuth, true},
        {false, -0.01, true},
        {false, 360.01, true},
        {false, 0.0, false},
        {false, 360.0, false},
    };
    for (const auto& c : cases) {
        SummaryFigures f = Figures();
        f.unreliable = c.unreliable;
        f.vectorAzimuth = c.azimuth;
        const SummaryPageLayout page = SummaryPage::Layout(North(), f, FixedMetrics(), kPageWidth);
        const std::optional<PageText> azimuthNote =
            Find(page, QStringLiteral("Azimuth: ") + SummaryPage::kUnreliableNote);
        const std::optional<PageText> velocityNote = Find(page, SummaryPage::kUnreliableNote);
        EXPECT_EQ(bool(azimuthNote), c.notes) << c.azimuth;
        EXPECT_EQ(bool(velocityNote), c.notes) << c.azimuth;
        EXPECT_EQ(bool(Find(page, QStringLiteral("Azimuth:"))), !c.notes) << c.azimuth;
        // The conversion labels appear once in the velocity block, and again as actual
        // velocity rows only with a direction.
        const auto rows =
            std::count_if(page.texts.begin(), page.texts.end(), [](const PageText& t) {
                return t.text == QLatin1String("ft/day aquifer, factor 3:");
            });
        EXPECT_EQ(rows, c.notes ? 1 : 2) << c.azimuth;
        if (c.notes) {
            EXPECT_EQ(azimuthNote->x, page.x0);
            EXPECT_EQ(azimuthNote->y, 855);
            EXPECT_EQ(velocityNote->x, page.x0);
            EXPECT_EQ(velocityNote->y, 960);
            // The consistency block follows the single note line.
            EXPECT_EQ(Find(page, QStringLiteral("Direction consistency"))->y, 1020);
        }
    }
}

TEST(SummaryPage, EmptySummaryPrintsZeros) {
    const SummaryPageLayout page = SummaryPage::Layout(ChartWell(), Summary::Compute(ChartTable()),
                                                       FixedMetrics(), kPageWidth);
    EXPECT_EQ(Find(page, QStringLiteral("0"))->y, 330); // "Data Points:"
    EXPECT_EQ(Find(page, QStringLiteral("+0.00"))->y, 240);
    const auto zeros = std::count_if(page.texts.begin(), page.texts.end(), [](const PageText& t) {
        return t.text == QLatin1String("   0.00");
    });
    EXPECT_EQ(zeros, 5 + 5 * 5); // every direction and velocity figure
    EXPECT_TRUE(Find(page, SummaryPage::kUnreliableNote));
}

TEST(ImageFormats, TheExtensionChoosesTheFormatWhateverItsCase) {
    const struct {
        const char* path;
        ImageFormat format;
    } cases[] = {
        {"/w/graph.jpg", ImageFormat::Jpeg}, {"graph.JPEG", ImageFormat::Jpeg},
        {"graph.bmp", ImageFormat::Bmp},     {"graph.BMP", ImageFormat::Bmp},
        {"graph.png", ImageFormat::Png},     {"graph.Png", ImageFormat::Png},
        {"graph.svg", ImageFormat::Svg},     {"graph.PDF", ImageFormat::Pdf},
        {"graph.wmf", ImageFormat::Wmf},     {"graph.WMF", ImageFormat::Wmf},
        {"graph.tif", ImageFormat::Jpeg},    {"graph", ImageFormat::Jpeg},
        {"a.png/graph", ImageFormat::Jpeg},  {"graph.png.jpg", ImageFormat::Jpeg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFormats::ForPath(QString::fromLatin1(c.path)), c.format) << c.path;
}

} // namespace

// Metric units put m/day rows in place of the ft/day rows, in the same places; nothing else
// on the page changes. A factor of the user's own adds one aquifer row and moves what follows
// down by a line.
TEST(SummaryPage, MetricPageDiffersFromUsOnlyInTheVelocityRows) {
    VelocityUnits metric;
    metric.metric = true;
    const SummaryPageLayout us =
        SummaryPage::Layout(North(), Figures(), FixedMetrics(), kPageWidth);
    const SummaryPageLayout m =
        SummaryPage::Layout(North(), Figures(), FixedMetrics(), kPageWidth, metric);
    ASSERT_EQ(us.texts.size(), m.texts.size());
    EXPECT_EQ(us.x0, m.x0);
    // The lines of the ft/day rows on the US page: the only lines allowed to change.
    std::set<int> ftDayLines;
    for (const PageText& t : us.texts)
        if (t.text.startsWith("ft/day"))
            ftDayLines.insert(t.y);
    EXPECT_EQ(ftDayLines.size(), 8u); // 4 rows in the velocity block, 4 as actual velocity
    std::vector<std::pair<QString, QString>> differ;
    for (std::size_t i = 0; i < us.texts.size(); ++i) {
        EXPECT_EQ(us.texts[i].x, m.texts[i].x) << i;
        EXPECT_EQ(us.texts[i].y, m.texts[i].y) << i;
        if (us.texts[i].text != m.texts[i].text) {
            EXPECT_TRUE(ftDayLines.count(us.texts[i].y)) << us.texts[i].text.toStdString();
            differ.emplace_back(us.texts[i].text, m.texts[i].text);
        }
    }
    // Velocity figures 5.25, 5.0, 2.0, 9.0, 3.33 and vector velocity 5.6 um/sec.
    const std::vector<std::pair<QString, QString>> expected = {
        {"ft/day:", "m/day:"},
        {"   1.49", "   0.45"}, // 5.25 x 0.2840909 and x 0.0864
        {"   1.42", "   0.43"},
        {"   0.57", "   0.17"},
        {"   2.56", "   0.78"},
        {"   0.95", "   0.29"},
        {"ft/day aquifer, factor 2:", "m/day aquifer, factor 2:"},
    };
    ASSERT_GE(differ.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(differ[i], expected[i]) << i;
    std::vector<QString> labels;
    for (const PageText& t : m.texts)
        if (t.text.startsWith("m/day") || t.text == "um/sec:")
            labels.push_back(t.text);
    // The velocity block and the actual velocity block.
    const std::vector<QString> rows = {"um/sec:", "m/day:", "m/day aquifer, factor 2:",
                                       "m/day aquifer, factor 3:", "m/day aquifer, factor 4:"};
    std::vector<QString> twice = rows;
    twice.insert(twice.end(), rows.begin(), rows.end());
    EXPECT_EQ(labels, twice);

    VelocityUnits own;
    own.ownFactor = 2.5;
    const SummaryPageLayout withOwn =
        SummaryPage::Layout(North(), Figures(), FixedMetrics(), kPageWidth, own);
    const std::optional<PageText> row = Find(withOwn, "ft/day aquifer, factor 2.5:");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->y, 750); // below the factor 4 row at 720
    EXPECT_EQ(Find(withOwn, "Velocity Vector:")->y, 840);
    // 5.25 um/sec x 0.2840909 / 2.5
    EXPECT_TRUE(std::any_of(withOwn.texts.begin(), withOwn.texts.end(),
                            [](const PageText& t) { return t.y == 750 && t.text == "   0.60"; }));
}

TEST(VelocityUnits, ReadsWhatAUserMayTypeAndRefusesTheRest) {
    const struct {
        const char* text;
        std::optional<double> factor;
    } factors[] = {{"2.5", 2.5},          {" 3,25 ", 3.25},      {"100", 100.0},
                   {"1", std::nullopt},   {"0.5", std::nullopt}, {"nan", std::nullopt},
                   {"101", std::nullopt}, {"", std::nullopt},    {"2x", std::nullopt}};
    for (const auto& c : factors)
        EXPECT_EQ(VelocityUnits::ParseFactor(c.text), c.factor) << c.text;
    EXPECT_EQ(VelocityUnits::ParseMetric("Metric"), true);
    EXPECT_EQ(VelocityUnits::ParseMetric("us"), false);
    EXPECT_EQ(VelocityUnits::ParseMetric("SI"), std::nullopt);
    EXPECT_EQ(Velocity::FactorText(2.5), "2.5");
    EXPECT_EQ(Velocity::FactorText(3.0), "3");
    EXPECT_EQ(Velocity::FactorText(2.1234), "2.123");
}
