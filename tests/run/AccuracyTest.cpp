// The measuring run end to end on the synthetic scene: the VCE card's stand-in films drifting
// particles, the grab thread, the pairing and the workers measure them, the document logs
// the points. The flow that comes out must be the flow that went in.
#include "devices/SimFaults.h"
#include "framework/Profile.h"
#include "run/TrackingRun.h"
#include "video/SimulatorSettings.h"
#include "video/VidCard.h"

#include "RunTestSupport.h"
#include "ScriptedPrompts.h"
#include "VirtualClock.h"

#include <QDir>

#include <cmath>
#include <numbers>

using namespace runtest;

namespace {

class ReadyHost final : public ITrackingHost {
public:
    bool MayUseVideo(CVarnelDoc*) override { return true; }
    void SetCardHolder(CVarnelDoc*) override {}
    bool CompassReady() override { return true; }
    void CompassProblem() override {}
};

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
        DocFixture fx(10.0); // declination 10: a compass reading of 10 means north
        fx.compass.value = 10.0;
        ReadyHost host;
        TrackingRun run(&fx.doc, &host);
        // The scene and the parameters of the profile, as the tracking view hands them in.
        run.SetCardFactory([](int type) { return CreateVidCard(type, ReadSimulatorSettings()); });
        run.SetCardType(VceCardType);
        TrackingParameters parameters;
        parameters.Load();
        run.ApplyParameters(parameters);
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
