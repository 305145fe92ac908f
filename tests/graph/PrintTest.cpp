/*
 * Tests the graph pane's printing and picture export: the report font kept in the profile, the
 * summary page drawn through a painter, PDF printing checked with the pdfinfo and pdftotext tools,
 * graph files whose leading bytes must match their extension, a metafile read back through
 * wmf2svg, the print-choice dialog, and the print preview's copy buttons. Most tests open a
 * LoadedPane built from kNorth and write into the scratch folder through Scratch. File and message
 * prompts are scripted through TestPrompts: an answer is queued before the action that shows the
 * prompt, and Shown and Messages read back what was asked and said. The last test checks that
 * picture commands refuse to overwrite a well, a link to one or a recording index, and leave its
 * bytes as they were.
 */
#include "ModalDriver.h"
#include "PaneFixture.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include "framework/CommandIds.h"
#include "framework/Profile.h"
#include "graph/core/ChartRows.h"
#include "graph/widgets/ChartView.h"
#include "graph/widgets/GraphOutput.h"
#include "graph/widgets/GraphPrint.h"
#include "graph/widgets/MyPrintDlg.h"
#include "graph/widgets/PrintPreviewView.h"
#include "graph/widgets/SummaryPainter.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rows of the well every LoadedPane opens; changing them changes what the summary and PDF tests
// can expect to find.
const std::vector<Sample> kNorth = {
    {350.0, 2.0, 5}, {180.0, 90.0, 0}, {10.0, 4.0, 5}, {40.0, 6.0, 7}};

// Only joins the name to the scratch folder; a nested name such as none/g.png gets no folder
// created, which is how the tests force a failing write.
QString Scratch(const QString& name) {
    return QDir(TestScratchDir()).filePath(name);
}

// Eight bytes cover every signature compared here; a file that cannot be opened reads as empty, so
// startsWith with a non-empty signature fails instead of throwing.
QByteArray Head(const QString& path, int bytes = 8) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

// A file that cannot be opened reads as empty, and the before/after comparison then compares empty
// with empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool of the system and returns its standard output; fails the test on an error.
QString RunTool(const QString& program, const QStringList& args) {
    // findExecutable searches PATH; a missing tool records a non-fatal failure and returns empty
    // text, so the caller's own checks on the output fail as well.
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is missing (scripts/install-deps)";
        return {};
    }
    QProcess p;
    p.start(found, args);
    // Waits at most 60 seconds; a timeout or non-zero exit adds a failure carrying the tool's
    // stderr, but any stdout already written is still returned.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A pane over a small well, its bulk load finished.
struct LoadedPane : Pane {
    // FinishLoad runs in the constructor, so each test starts with the well's rows already in the
    // form.
    LoadedPane() : Pane(WellWith(kNorth)) { FinishLoad(); }
};

// With no stored section Load gives the not-chosen face, height 16 and weight 0; after Store the
// set fields read back exactly and an unset field such as underline stays 0.
TEST(ReportFont, WithoutAProfileSectionNoneIsChosen) {
    const ReportFont font = ReportFont::Load();
    EXPECT_EQ(font.faceName, QStringLiteral("Missing"));
    EXPECT_FALSE(font.IsChosen());
    EXPECT_EQ(font.height, 16);
    EXPECT_EQ(font.weight, 0);

    ReportFont chosen;
    chosen.faceName = QStringLiteral("DejaVu Serif");
    // A negative height is stored and read back as given, sign included.
    chosen.height = -75;
    chosen.weight = 700;
    chosen.italic = 1;
    chosen.Store();
    const ReportFont read = ReportFont::Load();
    EXPECT_TRUE(read.IsChosen());
    EXPECT_EQ(read.faceName, chosen.faceName);
    EXPECT_EQ(read.height, -75);
    EXPECT_EQ(read.weight, 700);
    EXPECT_EQ(read.italic, 1);
    EXPECT_EQ(read.underline, 0);
}

// The page uses the report font only when one was chosen; otherwise the painter's own font,
// which the page leaves as it found it.
TEST(SummaryPainter, UsesTheReportFontOnlyWhenChosen) {
    QImage page(2000, 1500, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont own(QStringLiteral("DejaVu Sans"));
    own.setPixelSize(12);
    painter.setFont(own);

    ReportFont font;
    font.faceName = QStringLiteral("DejaVu Sans");
    font.height = 40;
    // A line is the font's height plus 10; the ASSERT guarantees the two fonts give different
    // heights, so the lineH checks below can tell which font was used.
    const int chosenLine = QFontMetrics(ToQFont(font), &page).height() + 10;
    const int ownLine = QFontMetrics(own, &page).height() + 10;
    ASSERT_NE(chosenLine, ownLine);

    const SummaryFigures figures;
    EXPECT_EQ(DrawSummaryPage(painter, ChartWell(), figures, font).lineH, chosenLine);
    // The painter's font is as it was after drawing with the chosen font, so the report font does
    // not carry over to later painting.
    EXPECT_EQ(painter.font(), own);
    // Setting only the face name back to kNotChosen is enough to fall back to the painter's font,
    // even with height 40 still set.
    font.faceName = ReportFont::kNotChosen;
    EXPECT_EQ(DrawSummaryPage(painter, ChartWell(), figures, font).lineH, ownLine);
}

// "Summary & Graph" on Qt's PDF printer: the summary page, then the graph page.
TEST(GraphPrint, SummaryAndGraphPrintTwoPages) {
    LoadedPane pane;
    const PrintContent content = GraphOutput::ContentFor(*pane.form, PrintChoice::SummaryAndGraph);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Landscape);
    const QString pdf = Scratch(QStringLiteral("both.pdf"));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(GraphPrint::PrintPages(printer, content));

    // pdfinfo prints the page count; the pattern allows any run of blanks between the label and
    // the 2.
    EXPECT_TRUE(
        RunTool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression("Pages: +2\n")));
    // -f 1 -l 1 limits extraction to the first page, and - sends the text to standard output.
    const QString summary =
        RunTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                 QStringLiteral("1"), pdf, QStringLiteral("-")});
    // MW-7 and 42 ft are expected from the well that WellWith builds for the pane.
    for (const char* text : {"Well Analysis Summary", "MW-7", "42 ft", "Data Points:", "350.00",
                             "Velocity Vector:", "Direction consistency"})
        EXPECT_TRUE(summary.contains(QLatin1String(text))) << text << " in\n"
                                                           << summary.toStdString();
    const QString graph = RunTool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                   QStringLiteral("2"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(graph.contains(QLatin1String("Velocity - um/sec"))) << graph.toStdString();
    // The title absent from page 2 shows the summary is not printed again on the graph page.
    EXPECT_FALSE(graph.contains(QLatin1String("Well Analysis Summary")));
}

// The bytes in the file are those of the format its name gives, whatever the case.
TEST(GraphPrint, GraphFilesHoldTheFormatTheirNameSays) {
    LoadedPane pane;
    // A tiff name expects JPEG bytes: an extension without a format of its own falls back to JPEG,
    // and upper-case extensions choose the same format as lower-case ones.
    const struct {
        const char* name;
        QByteArray magic;
    } cases[] = {
        {"g.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"g.JPEG", QByteArray("\xFF\xD8\xFF", 3)},
        {"g.png", QByteArray("\x89PNG", 4)},
        {"g.PNG", QByteArray("\x89PNG", 4)},
        {"g.BMP", QByteArray("BM")},
        {"g.pdf", QByteArray("%PDF")},
        {"g.svg", QByteArray("<?xml")},
        {"g.wmf", QByteArray("\xD7\xCD\xC6\x9A", 4)},
        {"g.tiff", QByteArray("\xFF\xD8\xFF", 3)},
    };
    for (const auto& c : cases) {
        const QString path = Scratch(QString::fromLatin1(c.name));
        ASSERT_TRUE(GraphPrint::WriteGraph(*pane.form->Chart(), path, QSize(640, 480))) << c.name;
        // Head is read a second time so a failure shows the file's actual leading bytes in hex.
        EXPECT_TRUE(Head(path).startsWith(c.magic)) << c.name << ": " << Head(path).toHex().data();
    }
    // A folder that does not exist: refused, nothing left behind.
    EXPECT_FALSE(GraphPrint::WriteGraph(*pane.form->Chart(), Scratch("none/g.png"), QSize(64, 48)));
}

// The metafile is read back by libwmf: each point of the direction series is a red marker
// where the chart puts it.
TEST(GraphPrint, MetafileShowsTheSeriesPointsToWmf2svg) {
    ChartModel model;
    const double directions[] = {30.0, 300.0, 120.0, 210.0};
    for (int i = 0; i < 4; ++i)
        ChartRows::Append(model.table, {1490205933 + i, directions[i], 5.0, 9, 0});
    // The direction axis is given the fixed range 0 to 360, so the vertical scale of the markers
    // is known.
    model.axes[ChartModel::DirectionAxis] = {QStringLiteral("Direction"), false, 0.0, 360.0, 6};
    // Every series is hidden, then only series 0 is shown in red, so the red polygons in the SVG
    // can only be its markers.
    for (ChartSeries& s : model.series) {
        s.markerStyle = 5;
        s.hidden = true;
    }
    model.series[0].hidden = false;
    model.series[0].markerStyle = 10; // filled squares
    model.series[0].markerSize = 6.0;
    model.series[0].markerColor = Rgb(255, 0, 0);
    model.title = QStringLiteral("Wmf Well");
    // With the legend off there is no red legend sample to add to the polygon count.
    model.legendVisible = false;
    const QSize size(800, 600);
    ChartView view;
    view.resize(size);
    view.Show(model);
    const QString wmf = Scratch(QStringLiteral("g.wmf"));
    ASSERT_TRUE(GraphPrint::WriteGraph(view, wmf, size));
    const QString svgPath = Scratch(QStringLiteral("g.svg"));
    RunTool(QStringLiteral("wmf2svg"), {QStringLiteral("-o"), svgPath, wmf});
    QFile file(svgPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());

    const QRegularExpression canvas(
        QStringLiteral("<svg width=\"([0-9.]+)\" height=\"([0-9.]+)\""));
    const QRegularExpressionMatch c = canvas.match(svg);
    ASSERT_TRUE(c.hasMatch()) << svg.left(400).toStdString();
    // wmf2svg may scale the picture; these ratios turn chart pixels into SVG units, e.g. an
    // 1600-wide canvas over the 800-wide chart gives 2.0.
    const double scaleX = c.captured(1).toDouble() / size.width();
    const double scaleY = c.captured(2).toDouble() / size.height();
    EXPECT_TRUE(svg.contains(QLatin1String("Wmf Well")));

    // The centres of the red shapes, against the chart's own pixel positions of the points.
    std::vector<QPointF> centres;
    // Matches polygons whose fill is red in any of the three spellings, capturing the points
    // attribute.
    const QRegularExpression shape(QStringLiteral(
        "<polygon points=\"([^\"]+)\"\\s*style=\"[^\"]*fill:(?:#ff0000|red|rgb\\(255,0,0\\))"));
    // The captured points are x,y pairs separated by blanks.
    for (auto it = shape.globalMatch(svg); it.hasNext();) {
        const QStringList pairs =
            it.next().captured(1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        QRectF box;
        for (const QString& pair : pairs) {
            const QStringList xy = pair.split(QLatin1Char(','));
            const QPointF p(xy.value(0).toDouble(), xy.value(1).toDouble());
            box = box.isNull() ? QRectF(p, QSizeF(0, 0)) : box.united(QRectF(p, QSizeF(0, 0)));
        }
        centres.push_back(box.center());
    }
    // Exactly four markers: one per row, and no other red polygon on the picture.
    ASSERT_EQ(centres.size(), 4u) << svg.toStdString();
    // One marker per row, evenly along the time axis, and each at its direction on a linear
    // axis: the line through the first two points places the other two.
    std::sort(centres.begin(), centres.end(),
              [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    // Markers are sorted by x first, so the step between the first two gives the spacing every
    // later pair must keep.
    const double step = centres[1].x() - centres[0].x();
    EXPECT_GT(step, 50.0 * scaleX);
    // SVG y grows downward, so a negative slope means larger directions sit higher; the first two
    // points span 300 - 30 = 270 degrees.
    const double perDegree = (centres[1].y() - centres[0].y()) / (directions[1] - directions[0]);
    EXPECT_LT(perDegree, 0.0); // larger directions higher up
    for (int i = 2; i < 4; ++i) {
        // Tolerances of 1.0 and 1.5 SVG units allow for rounding in the metafile's coordinates.
        EXPECT_NEAR(centres[i].x() - centres[i - 1].x(), step, 1.0) << "point " << i + 1;
        EXPECT_NEAR(centres[i].y(), centres[0].y() + perDegree * (directions[i] - directions[0]),
                    1.5)
            << "point " << i + 1;
    }
    // The axis spans the plot: 360 degrees take most of the picture's height.
    EXPECT_GT(-perDegree * 360.0, 0.6 * size.height() * scaleY);
}

TEST(PrintDialog, StartsOnSummaryEveryTime) {
    // The handler runs against the dialog Ask opens; it clicks Both on a dialog that starts on
    // Summary.
    auto graph = DriveModal<CMyPrintDlg>([](CMyPrintDlg* d) {
        EXPECT_TRUE(d->Button(CMyPrintDlg::kSummaryId)->isChecked());
        d->Button(CMyPrintDlg::kBothId)->click();
        d->accept();
    });
    // Accepting with Both selected gives SummaryAndGraph.
    EXPECT_EQ(CMyPrintDlg::Ask(nullptr), PrintChoice::SummaryAndGraph);
    // The first handle is released before the second handler is queued, so the second Ask meets
    // only the cancelling one.
    graph.reset();
    auto cancel = DriveModal<CMyPrintDlg>([](CMyPrintDlg* d) {
        EXPECT_TRUE(d->Button(CMyPrintDlg::kSummaryId)->isChecked());
        // The doubled ampersand is the literal & of the label, since a single & in button text
        // marks a mnemonic.
        EXPECT_EQ(d->Button(CMyPrintDlg::kBothId)->text(),
                  QStringLiteral("Print Summary && Graph"));
        d->reject();
    });
    // Rejecting gives no choice at all rather than a default one.
    EXPECT_EQ(CMyPrintDlg::Ask(nullptr), std::nullopt);
}

// The preview of both pages, and the page image its buttons make.
class Preview : public ::testing::Test {
protected:
    // Events are processed before and after updatePreview so the resize and page layout have
    // settled before page counts or images are read.
    void Open(PrintChoice choice) {
        preview = GraphOutput::OpenPrintPreview(*pane.form, choice, nullptr);
        preview->resize(1100, 700);
        QApplication::processEvents();
        preview->Preview()->updatePreview();
        QApplication::processEvents();
    }
    // The QPointer is null once the preview has been deleted, so close is called only on a live
    // window.
    void TearDown() override {
        if (preview)
            preview->close();
        QApplication::processEvents();
    }
    LoadedPane pane;
    QPointer<PrintPreviewView> preview;
};

// "Copy Summary to File/Clipboard" opens the preview on the summary page alone; its image
// buttons do the rest.
TEST_F(Preview, CopySummaryCommandPreviewsTheSummary) {
    // OnCmdMsg returns whether the command was handled; the preview it opens is not returned, so
    // it is looked up among the visible top-level windows.
    EXPECT_TRUE(pane.doc.OnCmdMsg(Cmd::CopySummary));
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<PrintPreviewView*>(w); found && found->isVisible())
            preview = found;
    }
    ASSERT_TRUE(preview);
    preview->Preview()->updatePreview();
    QApplication::processEvents();
    // The summary alone gives a single page, where SummaryAndGraph gives two.
    EXPECT_EQ(preview->Preview()->pageCount(), 1);
}

TEST_F(Preview, ShowsBothPagesSideBySide) {
    Open(PrintChoice::SummaryAndGraph);
    EXPECT_EQ(preview->Preview()->pageCount(), 2);
    // AllPagesView is what puts both pages side by side.
    EXPECT_EQ(preview->Preview()->viewMode(), QPrintPreviewWidget::AllPagesView);
    ASSERT_NE(preview->Button(PrintPreviewView::kCopyToFileId), nullptr);
    EXPECT_EQ(preview->Button(PrintPreviewView::kCopyToFileId)->text(),
              QStringLiteral("Copy to File"));
    EXPECT_EQ(preview->Button(PrintPreviewView::kCopyToClipboardId)->text(),
              QStringLiteral("Copy to Clipboard"));
}

// The page as shown: an image of white paper with print on it, no background around it.
TEST_F(Preview, PageImageIsThePageAsShown) {
    Open(PrintChoice::Summary);
    const QImage image = preview->PageImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const QSizeF paper = preview->Printer().pageLayout().fullRectPoints().size();
    // The image keeps the paper's proportions to within 0.05.
    EXPECT_NEAR(double(image.width()) / image.height(), paper.width() / paper.height(), 0.05);
    int white = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = qGray(image.pixel(x, y));
            white += v > 250;
            dark += v < 128;
        }
    // Over 80 percent near-white pixels means the image is the paper itself, not the preview's
    // grey surround.
    EXPECT_GT(white, image.width() * image.height() * 8 / 10); // paper, not the grey around it
    EXPECT_GT(dark, 50);                                       // the text of the summary
    // Both corners white confirms no frame or background is drawn around the page.
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)})
        EXPECT_GT(qGray(image.pixel(corner)), 250);
}

// The picture keeps the page's colours: the rose's red arrow among them.
TEST_F(Preview, CopyToFileSavesAPictureOfTheNamedKindInColour) {
    Open(PrintChoice::Summary);
    for (const QString& name : {QStringLiteral("wellsumm.bmp"), QStringLiteral("wellsumm.jpg")}) {
        // The file answer is queued before the click, because the click shows the save prompt at
        // once.
        TestPrompts().AnswerFile(Scratch(name));
        preview->Button(PrintPreviewView::kCopyToFileId)->click();
        const QImage saved(Scratch(name));
        ASSERT_FALSE(saved.isNull()) << name.toStdString();
        int red = 0;
        for (int y = 0; y < saved.height(); ++y)
            for (int x = 0; x < saved.width(); ++x) {
                const QColor c = saved.pixelColor(x, y);
                // Loose thresholds for red allow for JPEG compression shifting the arrow's colour.
                red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
            }
        EXPECT_GT(red, 5) << name.toStdString();
    }
    EXPECT_TRUE(Head(Scratch("wellsumm.bmp")).startsWith("BM"));
    EXPECT_TRUE(Head(Scratch("wellsumm.jpg")).startsWith("\xFF\xD8"));
    const auto shown = TestPrompts().Shown();
    ASSERT_EQ(shown.size(), 2u);
    // shown[0] is the prompt for the bmp file: it still proposes wellsumm with a jpg default and
    // JPEG first in the filter, so the typed extension alone decides the format.
    EXPECT_EQ(shown[0].file.proposedName, QStringLiteral("wellsumm"));
    EXPECT_EQ(shown[0].file.defaultSuffix, QStringLiteral("jpg"));
    EXPECT_TRUE(shown[0].file.filter.startsWith(QStringLiteral("JPEG (*.jpg);;Bitmap (*.bmp)")));
    EXPECT_TRUE(shown[0].file.confirmOverwrite);
}

TEST_F(Preview, FailuresAreReportedAndThePreviewStays) {
    Open(PrintChoice::Summary);
    TestPrompts().AnswerFile(Scratch("no/such/folder/wellsumm.jpg"));
    // Ok is queued for the message box the failed save shows.
    TestPrompts().Answer(PromptAnswer::Ok);
    preview->CopyToFile();
    EXPECT_EQ(TestPrompts().Messages(), QStringList{QStringLiteral("Failed to Save Image !")});
    EXPECT_TRUE(preview->isVisible());

    TestPrompts().Clear();
    // A cancelled prompt leaves no message, so Messages stays empty.
    TestPrompts().AnswerFile(std::nullopt); // Cancel writes nothing and says nothing
    preview->CopyToFile();
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());

    preview->CopyToClipboard();
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), preview->PageImage().size());
    // The clipboard image is converted before comparing, since it may come back in another pixel
    // format with the same pixels.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), preview->PageImage());
}

// "Copy Graph To File" through the document's hint: the well name as default name, and the
// format by extension (a png name holds PNG bytes).
TEST(CopyGraphToFile, TheHintWritesTheChosenFormat) {
    LoadedPane pane;
    TestPrompts().AnswerFile(Scratch(QStringLiteral("MW-7.png")));
    // The hint sent to every view is what runs the graph export; the file answer queued above is
    // used by its save prompt.
    pane.doc.UpdateAllViews(nullptr, DocHint::CopyGraphToFile);
    EXPECT_TRUE(Head(Scratch(QStringLiteral("MW-7.png"))).startsWith("\x89PNG"));
    const auto shown = TestPrompts().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].file.proposedName, QStringLiteral("MW-7"));
    // The prompt starts in the folder of the open well's file.
    EXPECT_EQ(shown[0].file.directory, QFileInfo(pane.doc.GetPathName()).absolutePath());
    // The default suffix stays jpg even though a png name was answered; the bytes follow the
    // answered name.
    EXPECT_EQ(shown[0].file.defaultSuffix, QStringLiteral("jpg"));
    EXPECT_TRUE(shown[0].file.filter.contains(QStringLiteral("Metafile (*.wmf)")));

    // A missing folder makes the write fail, which is reported with the same message as a failed
    // summary save.
    TestPrompts().AnswerFile(Scratch(QStringLiteral("gone/MW-7.wmf")));
    TestPrompts().Answer(PromptAnswer::Ok);
    pane.doc.UpdateAllViews(nullptr, DocHint::CopyGraphToFile);
    EXPECT_EQ(TestPrompts().Messages(), QStringList{QStringLiteral("Failed to Save Image !")});
}

// The window's picture commands never write over a well (the open one, another one, a link to
// one) or a recording: the user is told which file and why, and it keeps every byte.
TEST_F(Preview, PicturesNeverReplaceAWellOrARecording) {
    Open(PrintChoice::Summary);
    const QString other = Scratch(QStringLiteral("other.vnl"));
    const QString link = Scratch(QStringLiteral("well-link.jpg"));
    const QString index = Scratch(QStringLiteral("rec/index.txt"));
    ASSERT_TRUE(QDir().mkpath(Scratch(QStringLiteral("rec"))));
    for (const QString& path : {other, index}) {
        QFile f(path);
        // Each of the two files holds the 10 bytes of kept bytes, so any overwrite shows in the
        // comparison.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("kept bytes") == 10);
    }
    // The link has a picture extension but points at the open well, so a refusal has to go by what
    // the path resolves to, not by its name.
    ASSERT_TRUE(QFile::link(pane.doc.GetPathName(), link));
    const struct {
        const char* what;
        QString path;
        std::function<void()> write;
    } cases[] = {
        {"graph onto the open well", pane.doc.GetPathName(),
         [&] { pane.doc.UpdateAllViews(nullptr, DocHint::CopyGraphToFile); }},
        {"graph onto another well", other,
         [&] { pane.doc.UpdateAllViews(nullptr, DocHint::CopyGraphToFile); }},
        {"graph onto a recording's index", index,
         [&] { pane.doc.UpdateAllViews(nullptr, DocHint::CopyGraphToFile); }},
        {"summary picture onto a link to the well", link, [&] { preview->CopyToFile(); }},
        {"summary picture onto another well", other, [&] { preview->CopyToFile(); }},
    };
    for (const auto& c : cases) {
        TestPrompts().Clear();
        // The content is read before the attempt so the check after it proves every byte was kept.
        const QByteArray before = ReadAll(c.path);
        TestPrompts().AnswerFile(c.path);
        TestPrompts().Answer(PromptAnswer::Ok);
        c.write();
        const QStringList messages = TestPrompts().Messages();
        ASSERT_EQ(messages.size(), 1) << c.what;
        // The message names the refused file with native separators before giving the reason.
        EXPECT_TRUE(messages[0].startsWith(
            QStringLiteral("Cannot write the file %1.\n").arg(QDir::toNativeSeparators(c.path))))
            << c.what << ": " << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("never replaces"))) << c.what;
        EXPECT_EQ(ReadAll(c.path), before) << c.what;
    }
    // A picture over an older picture is written as ever.
    TestPrompts().Clear();
    // The same png is written twice; the second write replaces an earlier picture without any
    // message.
    TestPrompts().AnswerFile(Scratch(QStringLiteral("again.png")));
    preview->CopyToFile();
    TestPrompts().AnswerFile(Scratch(QStringLiteral("again.png")));
    preview->CopyToFile();
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    EXPECT_TRUE(Head(Scratch(QStringLiteral("again.png"))).startsWith("\x89PNG"));
}

} // namespace
