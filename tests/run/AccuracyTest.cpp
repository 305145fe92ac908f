// The measuring run end to end on the synthetic scene: the VCE card's stand-in films drifting
// particles, the grab thread, the pairing and the workers measure them, the document logs
// the points. The flow that comes out must be the flow that went in.
#include "devices/SimFaults.h"
#include "framework/Profile.h"
#include "run/TrackingRun.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include "RunTestSupport.h"
#include "ScriptedPrompts.h"
#include "VirtualClock.h"

#include <QDir>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

using namespace runtest;

namespace {

struct FlowSummary {
    int points = 0;
    double meanVelocity = 0.0;
    double meanDirection = 0.0; // circular mean
};

FlowSummary Summarise(const std::vector<CDataPoint>& points) {
    FlowSummary s;
    double sinSum = 0.0, cosSum = 0.0;
    for (const CDataPoint& p : points) {
        s.meanVelocity += p.velocity;
        sinSum += std::sin(p.direction * std::numbers::pi / 180.0);
        cosSum += std::cos(p.direction * std::numbers::pi / 180.0);
    }
    s.points = int(points.size());
    if (s.points > 0) {
        s.meanVelocity /= s.points;
        s.meanDirection =
            std::fmod(std::atan2(sinSum, cosSum) * 180.0 / std::numbers::pi + 360.0, 360.0);
    }
    return s;
}

double AngleBetween(double a, double b) {
    return std::fabs(std::remainder(a - b, 360.0));
}

} // namespace

// A card whose snaps keep failing gives no frames and no boxes; the run keeps trying and
// measures as soon as the card delivers again.
TEST(AccuracyTest, FailingSnapsAreRetriedQuietly) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestScratchDir());
    {
        DocFixture fx;
        ReadyHost host;
        TrackingRun run(&fx.doc, &host);
        run.SetCardType(VceCardType);
        int notices = 0; // the first: the VCE card's note about unsaved settings
        QObject::connect(&run, &TrackingRun::notice, [&] { ++notices; });
        TestPrompts().AcceptAllOkMessages();
        run.ToggleTracking();
        ASSERT_TRUE(run.IsTrackingActive());
        const int boxes = int(TestPrompts().Shown().size());
        const int told = notices;
        SimFaults::ArmAlways("VCEX_snap", 12);
        ProcessUntil([] { return false; }, 500);
        ProcessUntil([&] { return !run.Pairing().IsCalculating(); });
        fx.doc.WaitUntilShown(std::chrono::seconds(10));
        const std::size_t settled = fx.views.points.size();
        ProcessUntil([] { return false; }, 1000);
        EXPECT_EQ(fx.views.points.size(), settled) << "points while every snap fails";
        SimFaults::Clear();
        EXPECT_TRUE(ProcessUntil([&] { return fx.views.points.size() > settled; }));
        EXPECT_EQ(int(TestPrompts().Shown().size()), boxes);
        EXPECT_EQ(notices, told);
        run.ToggleTracking();
        run.Shutdown();
    }
    SimFaults::Clear();
    QDir::setCurrent(previous);
}

TEST(AccuracyTest, MeasuredFlowIsTheSceneFlow) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestScratchDir()); // the card keeps its files in the working folder
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowSpeed"),
                         QStringLiteral("80"));
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowDirection"),
                         QStringLiteral("250"));
    Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("Seed"), 20261212);
    {
        // The scene moves with the ticks of the frames: on a virtual clock the run measures
        // the same flow however slowly a busy machine gets through its frames.
        ScopedVirtualClock ticks;
        DocFixture fx(-10.0); // declination 10 W: a compass reading of 10 means north
        fx.compass.value = 10.0;
        ReadyHost host;
        TrackingRun run(&fx.doc, &host);
        UseProfileScene(run);
        TestPrompts().AcceptAllOkMessages(); // the VCE card's note about unsaved settings
        run.ToggleTracking();
        ASSERT_TRUE(run.IsTrackingActive());
        // A dozen pairs of 500 ms averages the scene's jitter out; that takes a few seconds
        // here and longer on a busy machine, never fewer points.
        EXPECT_TRUE(ProcessUntil([&] { return fx.views.points.size() >= 12; }, 300000));
        run.ToggleTracking();
        ProcessUntil([&] { return !run.Pairing().IsCalculating(); });
        run.Shutdown();

        const FlowSummary s = Summarise(fx.views.points);
        RecordProperty("points", s.points);
        ASSERT_GE(s.points, 12);
        EXPECT_LE(AngleBetween(s.meanDirection, 250.0), 5.0) << s.points << " points";
        EXPECT_NEAR(s.meanVelocity, 80.0, 8.0) << s.points << " points";
        EXPECT_EQ(fx.Records().size(), fx.views.points.size());
    }
    QDir::setCurrent(previous);
}

namespace {

// What the automatic delay measures of a flow once it has settled.
struct SettledFlow {
    FlowSummary flow;
    std::int32_t delay = 0; // the capture delay in use at the end
    int belowResolution = 0;
    std::string flagged; // why each point below resolution is, for a failure's message
};

// Films the synthetic scene (small particles) with the automatic capture delay from 500 ms
// up to 10 s until `points` pairs have been measured after the first `settleMs`; on the
// virtual clock that takes seconds of real time, whatever the flow.
SettledFlow MeasureSettled(double speed, double direction, std::uint32_t settleMs, int points,
                           MeasureMethod method = MeasureMethod::Particles, int particles = 0) {
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowSpeed"),
                         QString::number(speed));
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowDirection"),
                         QString::number(direction));
    Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("Seed"), 4242);
    if (particles > 0)
        Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("Particles"), particles);
    ScopedVirtualClock ticks;
    DocFixture fx;
    ReadyHost host;
    TrackingRun run(&fx.doc, &host);
    UseProfileScene(run, [&](TrackingParameters& parameters) {
        parameters.AutoDelay = 1;
        parameters.Method = method;
    });
    std::optional<std::uint32_t> start;
    std::vector<CDataPoint> settled;
    SettledFlow s;
    QObject::connect(&run.Pairing(), &FramePairing::resultHandled,
                     [&](const CalcThreadData& job, int logged) {
                         if (!start)
                             start = job.FirstTime;
                         if (logged && job.Matches >= 2 && job.FirstTime - *start >= settleMs) {
                             settled.push_back(fx.views.points.back());
                             if (settled.back().belowResolution) {
                                 ++s.belowResolution;
                                 s.flagged += std::string(VerdictName(job.Verdict)) +
                                              " (peak ratio " + std::to_string(job.PeakRatio) +
                                              ", " + std::to_string(job.Matches) + " agreeing) ";
                             }
                         }
                     });
    TestPrompts().AcceptAllOkMessages(); // the VCE card's note about unsaved settings
    run.ToggleTracking();
    EXPECT_TRUE(run.IsTrackingActive());
    EXPECT_TRUE(ProcessUntil([&] { return int(settled.size()) >= points; }, 600000));
    run.ToggleTracking();
    ProcessUntil([&] { return !run.Pairing().IsCalculating(); });
    s.delay = run.Pairing().CaptureDelayInUse();
    run.Shutdown();
    s.flow = Summarise(settled);
    return s;
}

} // namespace

// One flow measured with the automatic delay once it has settled: enough points, the flow's
// velocity and direction within their tolerances, a delay no shorter than the lowest expected,
// and no point below resolution.
struct SettledCase {
    double speed;
    double direction;
    double tolerance; // of the velocity, as a fraction
    double degrees;   // of the direction
    std::int32_t lowestDelay;
    std::uint32_t settleMs;
    int points;
    MeasureMethod method = MeasureMethod::Particles;
    int particles = 0; // of the scene; 0 for its default
    int flagged = 0;   // points below resolution that are still to be expected
};

void ExpectSettled(const SettledCase& c) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestScratchDir());
    const SettledFlow s =
        MeasureSettled(c.speed, c.direction, c.settleMs, c.points, c.method, c.particles);
    ::testing::Test::RecordProperty("velocity at " + std::to_string(int(c.speed)),
                                    std::to_string(s.flow.meanVelocity) + " over " +
                                        std::to_string(s.flow.points) + ", delay " +
                                        std::to_string(s.delay));
    EXPECT_GE(s.flow.points, c.points) << c.speed;
    EXPECT_NEAR(s.flow.meanVelocity, c.speed, c.speed * c.tolerance) << c.speed;
    EXPECT_LE(AngleBetween(s.flow.meanDirection, c.direction), c.degrees) << c.speed;
    EXPECT_GE(s.delay, c.lowestDelay) << c.speed;
    EXPECT_LE(s.belowResolution, c.flagged) << c.speed << ": " << s.flagged;
    QDir::setCurrent(previous);
}

// A slow flow, which the default 500 ms cannot resolve (it reads several times too fast
// there), and a fast one, which needs no more than the configured delay. The slow one has
// reached the 10 s maximum after about 20 s, and the fast one never leaves 500 ms: the points
// after half a minute and after 5 s show what they measure once settled (the page of the
// measured accuracy counts from the first minute on, with longer runs).
TEST(AccuracyTest, AutomaticDelayResolvesSlowAndFastFlows) {
    for (const SettledCase c : {SettledCase{5.0, 300.0, 0.10, 5.0, 8000, 30000, 4},
                                SettledCase{300.0, 30.0, 0.05, 5.0, 500, 5000, 6}})
        ExpectSettled(c);
}

// The correlation method with the automatic delay: 1 and 2 um/s, 1.5 and 3 pixels in the 10 s
// maximum and far below what the difference method resolves, is measured within 5 % and 3 degrees
// once the first minute is over; 300 um/s within 2 %. The particles' own random walk in 10 s is
// almost half the drift, so a pair of the default 40 particles scatters by about 10 % and 5
// degrees: the slow flow is filmed with 120 particles and averaged over ten pairs, which
// keeps the chance scatter of the mean near 2 % (docs/accuracy.md has the default scene).
// The delay aims at a shift of a few pixels, so the fast flow keeps the configured 500 ms.
// At 1 um/s the drift in the 10 s maximum, 1.5 pixels, is hardly more than the particles' own
// walk (0.4 pixels per square root of a second: 1.3 pixels in 10 s), and the mean over the
// particles is all a pair can know of the flow: with 400 particles a pair scatters by about
// 7 %, and twenty pairs after the first minute keep the mean within 5 % and 3 degrees by a
// wide margin (docs/accuracy.md: the default 40 particles need several minutes).
// Each of the twelve sub-windows sees only ten particles of the 2 um/s flow, whose walk moves
// a window's own shift by about half a pixel: now and then a pair finds fewer than a quarter
// of its windows within a pixel of the crop's shift and is marked, rightly, as one whose parts
// do not agree. One such pair of ten is allowed for; the mean holds with it.
TEST(AccuracyTest, CorrelationWithTheAutomaticDelayReachesSlowFlows) {
    for (const SettledCase c :
         {SettledCase{1.0, 30.0, 0.05, 3.0, 10000, 60000, 20, MeasureMethod::Correlation, 400},
          SettledCase{2.0, 120.0, 0.05, 3.0, 10000, 60000, 10, MeasureMethod::Correlation, 120, 1},
          SettledCase{300.0, 210.0, 0.02, 3.0, 500, 5000, 6, MeasureMethod::Correlation}})
        ExpectSettled(c);
}
