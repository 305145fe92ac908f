#include "run/TrackView.h"
#include "run/MetricForm.h"

#include "framework/CmdTarget.h"
#include "framework/CommandIds.h"
#include "tracking/BuiltinPictures.h"
#include "tracking/ColorWnd.h"
#include "tracking/TrackingConfigDialog.h"
#include "video/VidCard.h"

#include "ModalDriver.h"
#include "RunTestSupport.h"
#include "ScriptedPrompts.h"

#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace runtest;

namespace {

constexpr int kCardType = 7;

// A frame of a built-in test picture, with only the first `blobs` of its eight blobs.
FrameHandle PictureFrame(int picture, std::uint32_t stamp, int blobs = 8) {
    std::vector<std::uint16_t> words = BuiltinPictures::Picture(picture);
    const int shift = picture == BuiltinPictures::kTestPicture2 ? BuiltinPictures::kTestShiftY : 0;
    for (int b = blobs; b < 8; ++b) {
        const TrackRect& r = BuiltinPictures::kTestBlobs[b];
        for (int y = r.top + shift; y < r.bottom + shift; ++y)
            for (int x = r.left; x < r.right; ++x)
                words[(kFrameHeight - 1 - y) * kFrameWidth + x] = BuiltinPictures::kGreyWord;
    }
    return MakeFrame(stamp, 16, PackedDib::kCompressionRgb,
                     [&](std::uint16_t* pixels) { std::copy(words.begin(), words.end(), pixels); });
}

// What a test card answers and what the user-interface thread asked of it.
struct CardScript {
    bool signal = true;
    bool deliver = false; // snaps succeed: the two test pictures by turns, about every 20 ms
    int blobs = 8;
    std::mutex lock;
    std::vector<std::string> calls;
    void Record(const char* call) {
        std::lock_guard guard(lock);
        calls.emplace_back(call);
    }
};

class PictureCard final : public CVidCard {
public:
    explicit PictureCard(CardScript& script) : m_script(script) {}
    bool DetectSignal() override { return m_script.signal; }
    void Close() override { m_script.Record("Close"); }
    bool Initialize() override {
        m_script.Record("Initialize");
        return true;
    }
    bool Snap() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_script.deliver ? 20 : 5));
        return m_script.deliver;
    }
    bool ReadoutFrame(FrameHandle& frame) override {
        const int picture =
            m_count++ % 2 ? BuiltinPictures::kTestPicture2 : BuiltinPictures::kTestPicture1;
        frame = PictureFrame(picture, 0, m_script.blobs);
        return frame != nullptr;
    }
    bool DrawFrame(IDeviceContext* dc, const VidFrame& frame, const VidRect& rect) override {
        return DeviceDraw::DrawPackedDib(dc, frame.Bytes(), rect.left, rect.top,
                                         rect.right - rect.left, rect.bottom - rect.top);
    }

private:
    CardScript& m_script;
    int m_count = 0;
};

class Host final : public ITrackingHost {
public:
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return true; }
    void CompassProblem() override {}
};

// One well's two panes as its window shows them, over a document on a scratch file, with a
// test card (type 7) that delivers nothing unless the test says so.
struct Panes {
    explicit Panes(const QString& well = QStringLiteral("RUN"), double declination = 0.0)
        : fx(declination, well), view(std::make_unique<CTrackView>(&fx.doc, &host)), form(&fx.doc) {
        view->Run().SetCardFactory([this](int type) -> std::unique_ptr<CVidCard> {
            if (type != kCardType)
                return nullptr;
            return std::make_unique<PictureCard>(script);
        });
        view->Run().SetCardType(kCardType);
        view->OnInitialUpdate();
        form.OnInitialUpdate();
        // Pairs 100 ms apart, any velocity, at least two matches.
        TrackingParameters p;
        p.FrameDelay = 100;
        p.MaxVelocity = 1000000;
        view->Run().ApplyParameters(p);
    }
    CommandState State(int id) { return CommandRoute::Query({view.get(), &fx.doc}, id); }
    // Two frames of the test pictures `delay` ms apart, straight to the view's pairing, and
    // the result handled.
    void Pair(std::uint32_t first, std::uint32_t delay = 500) {
        const int shown = results;
        view->Run().Pairing().OnFrame(PictureFrame(BuiltinPictures::kTestPicture1, first), first);
        view->Run().Pairing().OnFrame(PictureFrame(BuiltinPictures::kTestPicture2, first + delay),
                                      first + delay);
        ASSERT_TRUE(ProcessUntil([&] { return results > shown; }));
    }

    DocFixture fx;
    Host host;
    CardScript script;
    std::unique_ptr<CTrackView> view;
    CMetricForm form;
    int results = 0;
    QMetaObject::Connection counter =
        QObject::connect(view.get(), &CTrackView::resultShown, [this] { ++results; });
};

QString Fixed(const char* format, double v) {
    return QString::asprintf(format, v);
}

// ---- markers ------------------------------------------------------------------------------

class MarkerTyped : public ::testing::TestWithParam<bool> {};

// A letter typed into the view or the read-out while tracking goes into the next logged point
// and only there.
TEST_P(MarkerTyped, GoesIntoTheNextLoggedPointOnly) {
    Panes panes;
    ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::ToggleTracking));
    ASSERT_TRUE(panes.view->Run().IsTrackingActive());
    EXPECT_TRUE(panes.State(Cmd::ToggleTracking).checked);
    EXPECT_TRUE(panes.form.TrackingOn());

    QWidget* typedInto = GetParam() ? static_cast<QWidget*>(panes.view.get()) : &panes.form;
    QTest::keyClick(typedInto, Qt::Key_Q, Qt::NoModifier);
    // Ctrl+letter is a command, not a marker.
    QTest::keyClick(typedInto, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(panes.view->Run().Pairing().PendingMarker(), 'Q');

    panes.Pair(1000);
    panes.Pair(3000);
    ASSERT_TRUE(panes.fx.doc.WaitUntilShown(std::chrono::seconds(10)));
    const std::vector<CDataPoint>& points = panes.fx.views.points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].marker, 'Q');
    EXPECT_EQ(points[1].marker, 0);
    const std::vector<CDataPoint> records = panes.fx.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].marker, 'Q');
    EXPECT_EQ(records[1].marker, 0);
    EXPECT_EQ(panes.form.Text(CMetricForm::PointCount), QStringLiteral("2"));
}

INSTANTIATE_TEST_SUITE_P(ViewAndReadout, MarkerTyped, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "View" : "Readout"; });

// ---- the test calculation and the read-out of a point -------------------------------------

// The test calculation is a check: its result is shown in the tracking view and the
// read-out, never logged into the well, and a marker typed before it waits for a real point.
TEST(TrackView, TestCalculationShowsItsResultWithoutLoggingIt) {
    Panes panes;
    panes.fx.compass.value = -1.0; // no reading: the azimuth is taken as 0
    const QImage grey = panes.view->DisplayPicture();
    panes.view->Run().Pairing().SetPendingMarker('M');
    ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::TestPictures));
    ASSERT_TRUE(ProcessUntil([&] { return panes.results == 1; }));

    EXPECT_EQ(panes.fx.views.Count(DocHint::NewDataPoint), 0);
    ASSERT_EQ(panes.fx.views.Count(DocHint::TestResult), 1);
    ASSERT_EQ(panes.fx.views.points.size(), 1u);
    const CDataPoint& p = panes.fx.views.points[0];
    EXPECT_NEAR(p.direction, 180.0, 5.0); // the blobs move straight down the picture
    EXPECT_EQ(p.particleCount, 8);
    EXPECT_EQ(p.marker, 0);
    EXPECT_NE(panes.view->DisplayPicture(), grey);
    EXPECT_TRUE(panes.fx.Records().empty());
    EXPECT_EQ(panes.fx.doc.Statistics().pointCount, 0.0);
    EXPECT_EQ(panes.view->Run().Pairing().PendingMarker(), 'M');

    const CMetricForm& f = panes.form;
    EXPECT_EQ(f.Text(CMetricForm::LastDirection), Fixed("%3.2f", p.direction));
    EXPECT_EQ(f.Text(CMetricForm::LastVelocity), Fixed("%.2f", p.velocity));
    EXPECT_EQ(f.Text(CMetricForm::Matches), QStringLiteral("8"));
    EXPECT_EQ(f.Text(CMetricForm::AlphaCount), QString::number(p.alphaCount));
    EXPECT_EQ(f.Text(CMetricForm::AuxCount), QStringLiteral("0"));
    EXPECT_EQ(f.Text(CMetricForm::Time),
              QDateTime::fromSecsSinceEpoch(p.time).toString(QStringLiteral("HH:mm:ss")) +
                  QStringLiteral("  test, not logged"));
    // The log's figures stay those of a log without points.
    EXPECT_EQ(f.Text(CMetricForm::PointCount), QStringLiteral("0"));
    EXPECT_EQ(f.Text(CMetricForm::MinDirection), QStringLiteral("999.90"));
    EXPECT_EQ(f.Text(CMetricForm::MaxVelocity), QStringLiteral("0.00"));
}

TEST(MetricForm, FirstValuesAndHintWithoutPoint) {
    Panes panes;
    const CMetricForm& f = panes.form;
    EXPECT_EQ(f.Text(CMetricForm::MinDirection), QStringLiteral("999.90"));
    EXPECT_EQ(f.Text(CMetricForm::MinVelocity), QStringLiteral("99999.90"));
    EXPECT_EQ(f.Text(CMetricForm::SummaryDirection), QStringLiteral("0.00"));
    EXPECT_EQ(f.Text(CMetricForm::SummaryVelocity), QStringLiteral("0.00"));
    EXPECT_EQ(f.Text(CMetricForm::PointCount), QStringLiteral("0"));
    EXPECT_EQ(f.Text(CMetricForm::LastDirection), QString());

    MeasurementResult m;
    m.direction = 12.5;
    m.velocity = 33.25;
    m.matchCount = 4;
    ASSERT_EQ(panes.fx.doc.AppendMeasurement(m), 1);
    // Shown when the writer reports the record in the file, not when it is queued.
    EXPECT_EQ(f.Text(CMetricForm::LastDirection), QString());
    ASSERT_TRUE(ProcessUntil([&] { return !f.Text(CMetricForm::LastDirection).isEmpty(); }));
    EXPECT_EQ(f.Text(CMetricForm::LastDirection), QStringLiteral("12.50"));
    EXPECT_EQ(f.Text(CMetricForm::PointCount), QStringLiteral("1"));

    // The graph's summary arrives as a hint without a point: only the statistics change.
    panes.fx.doc.SetSummaryStatistics(1, 45.0, 20.0);
    EXPECT_EQ(f.Text(CMetricForm::LastDirection), QStringLiteral("12.50"));
    EXPECT_EQ(f.Text(CMetricForm::LastVelocity), QStringLiteral("33.25"));
    EXPECT_EQ(f.Text(CMetricForm::SummaryDirection), QStringLiteral("45.00"));
    EXPECT_EQ(f.Text(CMetricForm::SummaryVelocity), QStringLiteral("20.00"));

    struct Case {
        double direction;
        const char* direction_text;
        const char* velocity_text;
    };
    for (const Case c : {Case{-0.5, "?????", "?????"}, Case{0.0, "0.00", "20.00"},
                         Case{360.0, "360.00", "20.00"}, Case{360.01, "?????", "?????"}}) {
        panes.fx.doc.SetSummaryStatistics(1, c.direction, 20.0);
        EXPECT_EQ(f.Text(CMetricForm::SummaryDirection), QLatin1String(c.direction_text))
            << c.direction;
        EXPECT_EQ(f.Text(CMetricForm::SummaryVelocity), QLatin1String(c.velocity_text))
            << c.direction;
    }
}

// A compass in automatic mode without a reading: the measurement is not logged, and the
// read-out says how many points were left out.
TEST(MetricForm, ShowsPointsNotLoggedForWantOfACompassReading) {
    Panes panes;
    panes.fx.compass.automatic = true;
    panes.fx.compass.value = -1.0;
    EXPECT_TRUE(panes.form.Text(CMetricForm::NotLogged).isEmpty());
    // The run notes each measurement it could not log for want of a reading (the run's own
    // test covers when); a test calculation is never logged, so it cannot stand in here.
    panes.fx.doc.NoteCompassReading(false);
    panes.fx.doc.NoteCompassReading(false);
    EXPECT_TRUE(panes.fx.views.points.empty());
    EXPECT_TRUE(panes.fx.Records().empty());
    EXPECT_EQ(panes.form.Text(CMetricForm::NotLogged),
              QStringLiteral("2 points not logged: no compass reading"));
    EXPECT_EQ(panes.form.Text(CMetricForm::PointCount), QStringLiteral("0"));
}

// "Avg." is the mean velocity vector from the first point on, not only from the graph's
// summary at the 32nd; its tool tip says what it is, as does that of the count beside.
TEST(MetricForm, AverageIsTheMeanVectorFromTheFirstPoint) {
    Panes panes;
    const CMetricForm& f = panes.form;
    const struct {
        double direction, velocity;
        const char *average_direction, *average_velocity;
    } points[] = {{0.0, 10.0, "0.00", "10.00"},
                  {90.0, 10.0, "45.00", "7.07"},
                  {270.0, 10.0, "0.00", "3.33"},
                  {180.0, 10.0, "?????", "?????"}}; // the vectors cancel out
    for (const auto& p : points) {
        MeasurementResult m;
        m.direction = p.direction;
        m.velocity = p.velocity;
        m.matchCount = 4;
        ASSERT_EQ(panes.fx.doc.AppendMeasurement(m), 1);
        ASSERT_TRUE(panes.fx.doc.WaitUntilShown(std::chrono::seconds(10)));
        EXPECT_EQ(f.Text(CMetricForm::SummaryDirection), QLatin1String(p.average_direction))
            << p.direction;
        EXPECT_EQ(f.Text(CMetricForm::SummaryVelocity), QLatin1String(p.average_velocity))
            << p.direction;
    }
    EXPECT_EQ(f.Text(CMetricForm::MinVelocity), QStringLiteral("10.00"));
    EXPECT_TRUE(f.ToolTip(CMetricForm::SummaryVelocity).contains(QStringLiteral("vector")));
    EXPECT_TRUE(f.ToolTip(CMetricForm::AuxCount).contains(QStringLiteral("1000 synthetic")));
}

// Every figure of the read-out's table sits in the column of its own heading, below it, and
// on the row of its own caption: the point count under "Count", the origin under "Origin",
// neither under the azimuth's "Avg." or "Min".
TEST(MetricForm, EachFigureSitsUnderItsOwnHeading) {
    Panes panes;
    CMetricForm& form = panes.form;
    form.resize(form.sizeHint());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto label = [&](const char* text) -> const QLabel* {
        for (const QLabel* l : form.findChildren<QLabel*>())
            if (l->text() == QLatin1String(text))
                return l;
        ADD_FAILURE() << "no label " << text;
        return nullptr;
    };
    const struct {
        int field;
        const char* heading;
        const char* caption;
    } figures[] = {
        {CMetricForm::LastDirection, "Last", "Azimuth:"},
        {CMetricForm::SummaryDirection, "Avg.", "Azimuth:"},
        {CMetricForm::MinDirection, "Min", "Azimuth:"},
        {CMetricForm::MaxDirection, "Max", "Azimuth:"},
        {CMetricForm::LastVelocity, "Last", "Velocity:"},
        {CMetricForm::SummaryVelocity, "Avg.", "Velocity:"},
        {CMetricForm::MinVelocity, "Min", "Velocity:"},
        {CMetricForm::MaxVelocity, "Max", "Velocity:"},
        {CMetricForm::PointCount, "Count", "Data Points:"},
        {CMetricForm::AuxCount, "Origin", "Data Points:"},
    };
    const char* const headings[] = {"Last", "Avg.", "Min", "Max", "Count", "Origin"};
    for (const auto& f : figures) {
        SCOPED_TRACE(f.heading + std::string(" ") + f.caption);
        const QLabel* figure = form.FieldLabel(f.field);
        const QLabel* own = label(f.heading);
        const QLabel* caption = label(f.caption);
        ASSERT_TRUE(figure && own && caption);
        const QRect at = figure->geometry();
        // Right-aligned under the heading: the heading's text ends where the figure's does.
        EXPECT_LE(at.left(), own->geometry().left());
        EXPECT_EQ(at.right(), own->geometry().right());
        EXPECT_LT(own->geometry().bottom(), at.top());
        EXPECT_EQ(at.center().y(), caption->geometry().center().y());
        // The nearest heading above the figure in its column is its own.
        for (const char* other : headings) {
            const QRect o = label(other)->geometry();
            if (std::string(other) == f.heading || o.right() < at.left() || o.left() > at.right())
                continue;
            EXPECT_TRUE(o.bottom() < own->geometry().top() || o.top() > at.bottom())
                << other << " lies between the figure and its heading";
        }
    }
}

TEST(MetricForm, AzimuthTextOrCompassStatus) {
    Panes panes(QStringLiteral("RUN"), 10.0);
    panes.fx.compass.value = -1.0;
    panes.form.RefreshAzimuth();
    EXPECT_EQ(panes.form.Text(CMetricForm::TrueAzimuth), QStringLiteral("Fake"));
    panes.fx.compass.value = 123.4;
    panes.form.RefreshAzimuth();
    EXPECT_EQ(panes.form.Text(CMetricForm::TrueAzimuth), QStringLiteral("133.40 (Mag. Dec:10.00)"));
    EXPECT_TRUE(panes.form.AzimuthTimer().isActive());
    EXPECT_EQ(panes.form.AzimuthTimer().interval(), 2000);
}

// F4 with a new alpha colour: the document takes it and the read-out's label shows it.
TEST(MetricForm, ColourLabelFollowsTheTrackingConfiguration) {
    Panes panes;
    ParticleColorLabel* alpha = panes.form.ColorLabel(CMetricForm::AlphaLabel);
    alpha->grab();
    EXPECT_EQ(alpha->LastColor(), TrackingParameters().AlphaColor);

    constexpr ColorRef kBlue = 0x00FF0000;
    auto driver = DriveModal<TrackingConfigDialog>([&](TrackingConfigDialog* dialog) {
        dialog->AlphaSwatch()->SetColor(kBlue);
        dialog->accept();
    });
    panes.fx.doc.UpdateAllViews(nullptr, Hint::Command(Cmd::TrackingConfig));
    driver.reset();
    EXPECT_EQ(panes.fx.doc.AlphaColor(), kBlue);
    EXPECT_EQ(panes.fx.views.Count(DocHint::ParametersChanged), 1);
    const QImage shown = alpha->grab().toImage();
    EXPECT_EQ(alpha->LastColor(), kBlue);
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0, 0, 255));
}

// ---- switching ------------------------------------------------------------------------------

struct SwitchFailure {
    const char* what;
    int cardType;
    bool signal;
    const char* text;
};

class SwitchFails : public ::testing::TestWithParam<SwitchFailure> {};

// The read-out's tracking box clicked when tracking cannot start: the text is shown and the
// box and the menu's check mark stay off.
TEST_P(SwitchFails, LeavesTheIndicatorOff) {
    const SwitchFailure& c = GetParam();
    Panes panes;
    panes.view->Run().SetCardType(c.cardType);
    panes.script.signal = c.signal;
    TestPrompts().AcceptAllOkMessages();
    panes.form.TrackingButton()->click();
    ASSERT_TRUE(ProcessUntil([] { return !TestPrompts().Messages().isEmpty(); }));
    EXPECT_EQ(TestPrompts().Messages(), QStringList{QString::fromLatin1(c.text)});
    EXPECT_FALSE(panes.form.TrackingOn());
    EXPECT_FALSE(panes.view->Run().IsTrackingActive());
    EXPECT_FALSE(panes.State(Cmd::ToggleTracking).checked);
    EXPECT_EQ(panes.fx.views.Count(DocHint::TrackingOn), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Readout, SwitchFails,
    ::testing::Values(SwitchFailure{"NoSignal", kCardType, false, "No Video Signal Detected !"},
                      SwitchFailure{"InvalidCard", 9, true, kInvalidVidCardText}),
    [](const auto& info) { return std::string(info.param.what); });

// Preview shows the card's pictures in the lower frame and erases them when it goes off.
TEST(TrackView, PreviewShowsLiveVideoAndErasesItWhenOff) {
    Panes panes;
    panes.script.deliver = true;
    panes.form.PreviewButton()->click();
    EXPECT_TRUE(panes.form.PreviewOn());
    EXPECT_TRUE(panes.State(Cmd::TogglePreview).checked);
    ASSERT_TRUE(ProcessUntil([&] { return !panes.view->VideoPicture().isNull(); }));
    EXPECT_EQ(panes.view->VideoPicture().size(), QSize(320, 240));
    const QImage shown = panes.view->grab().toImage();
    // A blob of the first picture, stretched into the frame at 18, 264 (324 by 244).
    EXPECT_EQ(shown.pixelColor(18 + 37, 264 + 41).lightness(), 0);

    panes.form.PreviewButton()->click();
    EXPECT_FALSE(panes.form.PreviewOn());
    EXPECT_FALSE(panes.State(Cmd::TogglePreview).checked);
    ASSERT_TRUE(ProcessUntil([&] { return panes.view->VideoPicture().isNull(); }));
}

// The grab thread never waits for the user-interface thread, and pictures never queue up.
TEST(PreviewSurface, KeepsOnlyTheNewestPicture) {
    PreviewSurface surface;
    int announced = 0;
    QObject::connect(&surface, &PreviewSurface::pictureReady, [&] { ++announced; });
    IDeviceContext* dc = surface.GetDC();
    for (std::uint32_t value : {0x111111u, 0x222222u, 0x333333u}) {
        const std::vector<std::uint32_t> rgb(4, value);
        std::thread([&] { EXPECT_TRUE(dc->StretchPicture(rgb, 2, 2, 5, 6, 20, 10)); }).join();
    }
    EXPECT_FALSE(dc->StretchPicture(std::vector<std::uint32_t>(3), 2, 2, 0, 0, 2, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(surface.Replaced(), 2);
    const auto picture = surface.Take();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.pixel(1, 1) & 0xFFFFFFu, 0x333333u);
    EXPECT_EQ(picture->target, QRect(5, 6, 20, 10));
    EXPECT_FALSE(surface.Take());
}

// A drag beyond the picture crops to the whole frame; the next pair takes the new crop.
TEST(TrackView, CropDragIsClampedAndUsedByTheNextPair) {
    Panes panes;
    panes.view->resize(panes.view->sizeHint());
    TrackingRun& run = panes.view->Run();
    QTest::mousePress(panes.view.get(), Qt::LeftButton, {}, QPoint(19, 9));
    QTest::mouseMove(panes.view.get(), QPoint(119, 109));
    QTest::mouseRelease(panes.view.get(), Qt::LeftButton, {}, QPoint(119, 109));
    EXPECT_EQ(run.Pairing().CropRect(), (TrackRect{100, 100, 320, 240}));

    QTest::mousePress(panes.view.get(), Qt::LeftButton, {}, QPoint(119, 109));
    // (0, 0) would be taken as "the widget's centre" by QTest.
    QTest::mouseMove(panes.view.get(), QPoint(1, 1));
    QTest::mouseRelease(panes.view.get(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(run.Pairing().CropRect(), (TrackRect{0, 0, 320, 240}));
}

// Two wells tracking at once: each logs only the frames of its own card, and closing one
// while it tracks closes its card and keeps every point it logged.
TEST(TrackView, TwoWellsEachLogTheirOwnFrames) {
    auto east = std::make_unique<Panes>(QStringLiteral("EAST"));
    Panes west(QStringLiteral("WEST"));
    east->script.deliver = west.script.deliver = true;
    west.script.blobs = 3;
    east->form.TrackingButton()->click();
    west.form.TrackingButton()->click();
    ASSERT_TRUE(east->form.TrackingOn());
    ASSERT_TRUE(west.form.TrackingOn());
    ASSERT_TRUE(ProcessUntil(
        [&] { return east->fx.views.points.size() >= 2 && west.fx.views.points.size() >= 2; }));
    for (const CDataPoint& p : east->fx.views.points)
        EXPECT_GT(p.particleCount, 3);
    for (const CDataPoint& p : west.fx.views.points)
        EXPECT_LE(p.particleCount, 3);

    CardScript& script = east->script;
    DocFixture& fx = east->fx;
    // The view goes first, as when the window closes; the document stays to be read.
    east->view.reset();
    {
        std::lock_guard guard(script.lock);
        EXPECT_EQ(script.calls.back(), "Close");
    }
    const std::vector<CDataPoint> records = fx.Records();
    ASSERT_EQ(records.size(), fx.views.points.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(records[i].SameRecord(fx.views.points[i])) << i;
    east.reset();
}

} // namespace

// ---- the automatic capture delay in the read-out ------------------------------------------

// Without the automatic delay the read-out looks as it always has; with it the delay in use
// shows from the start of tracking and follows each pair, and a point below resolution says
// so.
TEST(MetricForm, CaptureDelayInUseAndPointsBelowResolution) {
    Panes panes;
    ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::ToggleTracking));
    panes.Pair(1000);
    EXPECT_FALSE(panes.form.DelayRowShown());
    EXPECT_EQ(panes.fx.views.Count(DocHint::CaptureDelay), 0);
    EXPECT_EQ(panes.form.Text(CMetricForm::CaptureDelay), QString());
    ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::ToggleTracking));

    TrackingParameters p;
    p.FrameDelay = 100;
    p.MaxVelocity = 1000000;
    p.AutoDelay = 1;
    p.MaxDelay = 10000;
    panes.view->Run().ApplyParameters(p);
    ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::ToggleTracking));
    EXPECT_TRUE(panes.form.DelayRowShown());
    EXPECT_EQ(panes.form.Text(CMetricForm::CaptureDelay), QStringLiteral("100 ms"));
    // The test pictures' blobs move 17 pixels in 500 ms, less than twice their size: the
    // delay doubles, as far as one pair may take it.
    panes.Pair(5000);
    EXPECT_EQ(panes.view->Run().Pairing().CaptureDelayInUse(), 200);
    EXPECT_EQ(panes.form.Text(CMetricForm::CaptureDelay), QStringLiteral("200 ms"));
    ASSERT_FALSE(panes.fx.views.points.empty());
    EXPECT_FALSE(panes.fx.views.points.back().belowResolution);
    EXPECT_EQ(panes.form.Text(CMetricForm::Resolution), QString());

    MeasurementResult slow;
    slow.direction = 12.5;
    slow.velocity = 33.25;
    slow.matchCount = 4;
    slow.belowResolution = true;
    ASSERT_EQ(panes.fx.doc.AppendMeasurement(slow), 1);
    ASSERT_TRUE(panes.fx.doc.WaitUntilShown(std::chrono::seconds(10)));
    EXPECT_EQ(panes.form.Text(CMetricForm::Resolution), QStringLiteral("below resolution"));
    EXPECT_TRUE(panes.fx.Records().back().belowResolution);
}

// The test pictures hold dark blobs: measured as bright particles, the read-out says that the
// other tone fits better (the direction is then read backwards); with the right tone it says
// nothing.
TEST(MetricForm, TheOtherParticleToneIsHinted) {
    for (const ParticleTone tone : {ParticleTone::Dark, ParticleTone::Bright}) {
        Panes panes;
        TrackingParameters p;
        p.FrameDelay = 100;
        p.MaxVelocity = 1000000;
        p.Tone = tone;
        panes.view->Run().ApplyParameters(p);
        ASSERT_TRUE(CommandRoute::Execute({panes.view.get(), &panes.fx.doc}, Cmd::ToggleTracking));
        panes.Pair(1000);
        ASSERT_TRUE(panes.fx.doc.WaitUntilShown(std::chrono::seconds(10)));
        ASSERT_FALSE(panes.fx.views.points.empty());
        const bool wrong = tone == ParticleTone::Bright;
        EXPECT_EQ(panes.fx.views.points.back().otherTone, wrong);
        EXPECT_EQ(panes.form.Text(CMetricForm::Resolution),
                  wrong ? QStringLiteral("the other particle tone fits better (F4)") : QString());
    }
}
