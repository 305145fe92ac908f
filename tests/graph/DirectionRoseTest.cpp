/*
 * Tests the direction rose, which bins the direction column of a chart table into equal sectors.
 * Rose::Compute counts the points per sector, or sums the second column when weighting by
 * velocity. Rose::Caption describes how much of the log the rose covers, and RosePainter draws the
 * sectors. The drawn picture is checked by reading each sector's length back from its pixels. A
 * last test opens a well in a pane, drives the Direction Rose window and runs the command-line
 * program on the same well, and expects the same sector counts from both.
 */
#include "PaneFixture.h"
#include "ProgramRun.h"
#include "ScriptedPrompts.h"

#include "framework/CommandIds.h"
#include "graph/core/ChartTable.h"
#include "graph/widgets/DirectionRoseWnd.h"
#include "graph/widgets/RosePainter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Rows are 1-based: column 1 holds the direction in degrees and column 2 the weight, labelled
// 10:00:00, 10:01:00 and so on.
ChartTable TableOf(const std::vector<std::pair<double, double>>& points) {
    ChartTable t;
    t.SetRowCount(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        t.SetData(int(i) + 1, 1, points[i].first);
        t.SetData(int(i) + 1, 2, points[i].second);
        t.SetRowLabel(int(i) + 1, QString::asprintf("10:%02d:00", int(i)));
    }
    return t;
}

// Reads each sector's drawn length back from the picture: from outside the circle inward
// along the sector's middle, the first pixel of the sectors' colour is its tip. Returns the
// lengths as fractions of the circle's radius.
std::vector<double> DrawnLengths(const QImage& image, int sectorDegrees) {
    const QRectF circle = RosePainter::Circle(QRectF(image.rect()));
    const QPointF c = circle.center();
    const double radius = circle.width() / 2;
    std::vector<double> lengths;
    for (int k = 0; k < 360 / sectorDegrees; ++k) {
        // Bearings run clockwise from straight up, so x grows with sin and y, which points down on
        // screen, shrinks with cos. Sector k is probed at its middle, for example 45 degrees for
        // k=1 at 30-degree sectors.
        const double bearing = (k + 0.5) * sectorDegrees * M_PI / 180.0;
        double found = 0.0;
        // Starting three pixels outside the circle in half-pixel steps finds the outermost sector
        // pixel. If none is found down to r=1, the sector reads as length 0.
        for (double r = radius + 3; r >= 1.0; r -= 0.5) {
            const QPoint p(int(std::lround(c.x() + r * std::sin(bearing))),
                           int(std::lround(c.y() - r * std::cos(bearing))));
            if (image.pixelColor(p) == RosePainter::kSectorColor) {
                found = r;
                break;
            }
        }
        lengths.push_back(found / radius);
    }
    return lengths;
}

QImage Draw(const Rose::Picture& picture, int side = 600) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    RosePainter::Draw(painter, QRectF(image.rect()), picture.rose, picture.notes);
    return image;
}

void ExpectDrawnAsCounts(const QImage& image, const std::vector<int>& counts, int sectorDegrees) {
    const std::vector<double> drawn = DrawnLengths(image, sectorDegrees);
    const int most = *std::max_element(counts.begin(), counts.end());
    const double radius = RosePainter::Circle(QRectF(image.rect())).width() / 2;
    ASSERT_EQ(drawn.size(), counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k)
        EXPECT_NEAR(drawn[k], double(counts[k]) / most, 2.5 / radius) << "sector " << k;
}

} // namespace

TEST(DirectionRose, CountsEachDirectionInItsSector) {
    // Edges belong to the sector they open; 360 and -10 come round to 0 and 350.
    const ChartTable t = TableOf({{0, 1},
                                  {9.99, 2},
                                  {10, 3},
                                  {359.99, 4},
                                  {360, 5},
                                  {95, 6},
                                  {185, 7},
                                  {-10, 8},
                                  {29.9, 9}});
    const struct {
        int sector;
        std::vector<std::pair<int, int>> nonEmpty; // sector, count
    } cases[] = {
        {10, {{0, 3}, {1, 1}, {2, 1}, {9, 1}, {18, 1}, {35, 2}}},
        {15, {{0, 4}, {1, 1}, {6, 1}, {12, 1}, {23, 2}}},
        {30, {{0, 5}, {3, 1}, {6, 1}, {11, 2}}},
    };
    // At 10 degrees: 9.99 goes to sector 0 and 10 to sector 1, 185 to 18, and 359.99 and -10
    // (taken as 350) both to 35. 0, 9.99 and 360 make sector 0's count of 3.
    for (const auto& c : cases) {
        const DirectionRose rose = Rose::Compute(t, nullptr, c.sector, false);
        std::vector<int> expected(std::size_t(360 / c.sector), 0);
        for (auto [k, n] : c.nonEmpty)
            expected[std::size_t(k)] = n;
        EXPECT_EQ(rose.counts, expected) << c.sector;
        EXPECT_EQ(rose.points, 9);
    }
    // Weighting by column 2 sums the weights rather than counting rows. Sector 0 at 30 degrees
    // holds directions 0, 9.99, 10, 360 and 29.9, whose weights are 1, 2, 3, 5 and 9.
    const DirectionRose byVelocity = Rose::Compute(t, nullptr, 30, true);
    EXPECT_EQ(byVelocity.Length(0), 1 + 2 + 3 + 5 + 9);
    EXPECT_EQ(byVelocity.Length(11), 4 + 8);
    // A width that is not offered is replaced, and in this case it becomes 15.
    EXPECT_EQ(Rose::Compute(t, nullptr, 7, false).sectorDegrees, 15); // not a choice
}

// A rose of the summary's period says how much of the log it covers.
TEST(DirectionRose, CaptionSaysWhatPartOfTheLogItCovers) {
    ChartTable t = TableOf({{10, 1}, {20, 1}, {30, 1}, {40, 1}});
    for (int r = 1; r <= 4; ++r)
        t.SetRowLabel(r, QStringLiteral("10:0%1:00").arg(r));
    SummaryPeriod period;
    period.skipMinutes = 2; // the rows of the first two minutes are left out
    const Rose::Picture part = Rose::OfWell(t, period, {"W", "", "", 1.5}, 30, false);
    // Only bounds are checked, so the test does not depend on exactly which rows the skipped
    // minutes remove; the caption then has to report that same count.
    ASSERT_GT(part.rose.points, 0);
    ASSERT_LT(part.rose.points, 4);
    EXPECT_EQ(Rose::Caption(part.rose, part.notes),
              QStringLiteral("%1 of 4 points, 30-degree sectors, true north (Mag. Dec. +1.50)")
                  .arg(part.rose.points));
    // A rose of the whole log drops the "of N" part, and the declination is still shown with a
    // sign and two decimals.
    const Rose::Picture whole = Rose::OfWell(t, SummaryPeriod(), {"W", "", "", 0.0}, 15, false);
    EXPECT_EQ(Rose::Caption(whole.rose, whole.notes),
              "4 points, 15-degree sectors, true north (Mag. Dec. +0.00)");
}

TEST(DirectionRose, PictureShowsEachSectorAsLongAsItsCount) {
    std::vector<std::pair<double, double>> points;
    const std::vector<int> perSector = {4, 0, 1, 2, 0, 0, 3, 0, 0, 0, 0, 1}; // 30 degrees
    for (std::size_t k = 0; k < perSector.size(); ++k)
        for (int i = 0; i < perSector[k]; ++i)
            points.push_back({k * 30.0 + 3 + 5 * i, 10});
    Rose::Picture picture;
    picture.rose = Rose::Compute(TableOf(points), nullptr, 30, false);
    picture.notes.vectorAzimuth = 40; // an arrow over the longest sector does not hide it
    picture.notes.unreliable = false;
    ASSERT_EQ(picture.rose.counts, perSector);
    ExpectDrawnAsCounts(Draw(picture), perSector, 30);
}

// The window's rose and ostrane-cli graph --rose show the same sectors: in the JSON, in the
// window, and in the picture the command writes.
TEST(DirectionRose, WindowAndCommandLineShowTheSameRose) {
    std::vector<Sample> samples;
    const double directions[] = {10, 20, 25, 40, 100, 130, 200, 350, 355, 5, 15};
    for (double d : directions)
        samples.push_back({d, 20.0, 8});
    const QString path = WellWith(samples);
    Pane pane(path);
    pane.FinishLoad();
    pane.doc.UpdateAllViews(
        nullptr, Hint::Command(Cmd::DirectionRose)); // as the document relays the command
    auto* wnd = pane.form->findChild<DirectionRoseWnd*>();
    ASSERT_TRUE(wnd);
    EXPECT_EQ(wnd->windowTitle(), "Direction Rose - MW-7");
    wnd->SectorBox()->setCurrentIndex(2); // 30 degrees
    // At 30 degrees: 5, 10, 15, 20 and 25 fall in sector 0; 40 in 1; 100 in 3; 130 in 4; 200 in 6;
    // 350 and 355 in 11.
    const std::vector<int> expected = {5, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 2};
    EXPECT_EQ(wnd->RoseView()->Shown().rose.counts, expected);
    EXPECT_FALSE(wnd->RoseView()->Shown().notes.unreliable);

    const QString out = QDir(TestScratchDir()).filePath("rose.png");
    const ProgramRun run = RunProgram(OSTRANE_CLI, {"graph", path, out, "--rose", "--sector", "30",
                                                    "--json", "--width", "500", "--height", "500"});
    ASSERT_TRUE(ExitedWith(run, 0)) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(json["points"].toInt(), 11);
    EXPECT_EQ(json["sectorDegrees"].toInt(), 30);
    std::vector<int> fromJson;
    for (const QJsonValue& s : json["sectors"].toArray())
        fromJson.push_back(s.toObject()["points"].toInt());
    EXPECT_EQ(fromJson, expected);
    EXPECT_DOUBLE_EQ(json["vectorAzimuth"].toDouble(),
                     wnd->RoseView()->Shown().notes.vectorAzimuth);
    const QImage written(out);
    ASSERT_FALSE(written.isNull());
    // The loaded PNG is converted to RGB32, the format Draw paints into, before its pixels are
    // compared with the sector colour.
    ExpectDrawnAsCounts(written.convertToFormat(QImage::Format_RGB32), expected, 30);

    const ProgramRun bad =
        RunProgram(OSTRANE_CLI, {"graph", path, out, "--rose", "--sector", "20"});
    // A sector width of 20 makes the program exit with status 2.
    EXPECT_TRUE(ExitedWith(bad, 2));
}
