#include "run/FramePairing.h"

#include "devices/PackedDib.h"
#include "tracking/BuiltinPictures.h"

#include "RunTestSupport.h"
#include "ScriptedPrompts.h"

#include <QThread>

#include <optional>
#include <thread>

using namespace runtest;

namespace {

// A pairing on a logging document, with the parameters of a test and the results it handed
// to the document.
class FramePairingTest : public ::testing::Test {
protected:
    FramePairingTest() : pairing(&fx.doc) {
        TrackingParameters p;
        p.FrameDelay = 500;
        p.Threshold = 1234;
        p.DrawLines = 0;
        p.Width = 3200.0;
        p.Height = 2400.0;
        p.MinSize = 7;
        p.AlphaColor = 1; // the document's colours count, not these
        p.BetaColor = 2;
        pairing.SetParameters(p);
        fx.doc.SetParticleColors(0x112233, 0x445566);
        QObject::connect(&pairing, &FramePairing::resultHandled,
                         [this](const CalcThreadData& job, int logged) {
                             results.push_back(Copy(job));
                             loggedAnswers.push_back(logged);
                         });
        QObject::connect(&pairing, &FramePairing::trackingStopped, [this] { ++stopped; });
        QObject::connect(&pairing, &FramePairing::failed,
                         [this](const QString& text) { failures << text; });
        pairing.Begin();
    }

    // The inputs of a job, without its frames and image.
    static CalcThreadData Copy(const CalcThreadData& job) {
        CalcThreadData c;
        c.BitmapWidth = job.BitmapWidth;
        c.BitmapHeight = job.BitmapHeight;
        c.PixelBytes = job.PixelBytes;
        c.CropRect = job.CropRect;
        c.FirstTime = job.FirstTime;
        c.SecondTime = job.SecondTime;
        c.Threshold = job.Threshold;
        c.MinSize = job.MinSize;
        c.WidthMicrons = job.WidthMicrons;
        c.HeightMicrons = job.HeightMicrons;
        c.Azimuth = job.Azimuth;
        c.DrawLines = job.DrawLines;
        c.Marker = job.Marker;
        c.AlphaColor = job.AlphaColor;
        c.BetaColor = job.BetaColor;
        c.Matches = job.Matches;
        c.Direction = job.Direction;
        c.Velocity = job.Velocity;
        c.FirstFrame.resize(job.FirstFrame.size());
        c.SecondFrame.resize(job.SecondFrame.size());
        return c;
    }

    // Completes one pair (first frame at `stamp`, second 500 ms later) and waits for its
    // result.
    void RunPair(std::uint32_t stamp) {
        const std::size_t before = results.size();
        pairing.OnFrame(MakeFrame(), stamp);
        pairing.OnFrame(MakeFrame(), stamp + 500);
        ASSERT_EQ(pairing.PairState(), FramePairing::Calculating);
        ASSERT_TRUE(ProcessUntil([&] { return results.size() > before; }));
    }

    DocFixture fx;
    FramePairing pairing;
    std::vector<CalcThreadData> results;
    std::vector<int> loggedAnswers;
    int stopped = 0;
    QStringList failures; // the texts the pairing reported
};

} // namespace

// Which frame completes a pair: the first one at least FrameDelay younger than the first
// frame, measured by the difference of the ticks.
TEST_F(FramePairingTest, SecondFrameIsTheFirstThatIsDue) {
    struct Case {
        const char* name;
        std::int32_t delay;
        std::uint32_t first;
        std::vector<std::uint32_t> later; // the last one completes the pair
    };
    const Case cases[] = {
        {"every 100 ms, 500 ms delay", 500, 1000, {1100, 1200, 1300, 1400, 1500}},
        {"exactly FirstTime + FrameDelay", 500, 0, {499, 500}},
        {"across the wrap of the tick count", 500, 0xFFFFFF9Cu, {0xFFFFFFFFu, 0x12Bu, 0x190u}},
        {"a delay of 40000 ms", 40000, 7, {40006, 40007}},
        {"a negative delay counts as none", -5, 50, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePairing p(&fx.doc);
        QObject::connect(&p, &FramePairing::failed, [this](const QString& t) { failures << t; });
        TrackingParameters params;
        params.FrameDelay = c.delay;
        p.SetParameters(params);
        p.Begin();
        p.OnFrame(MakeFrame(), c.first);
        ASSERT_EQ(p.PairState(), FramePairing::FirstHeld);
        for (std::size_t i = 0; i + 1 < c.later.size(); ++i) {
            p.OnFrame(MakeFrame(), c.later[i]);
            EXPECT_EQ(p.PairState(), FramePairing::FirstHeld) << "frame at " << c.later[i];
            ASSERT_NE(p.HeldJob(), nullptr);
            EXPECT_EQ(p.HeldJob()->FirstTime, c.first);
        }
        p.OnFrame(MakeFrame(), c.later.back());
        EXPECT_EQ(p.PairState(), FramePairing::Calculating);
        EXPECT_TRUE(p.IsCalculating());
        EXPECT_EQ(p.HeldJob(), nullptr); // the worker has it
        // Destroying the pairing waits for its worker; the undelivered result goes with it.
    }
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(FramePairingTest, JobCarriesTheViewsParametersAndTheDocumentsColours) {
    fx.compass.value = 30.0;
    pairing.SetCropRect({10, 20, 300, 200});
    pairing.OnFrame(MakeFrame(), 4000);
    ASSERT_EQ(pairing.HeldHeader().size(), PackedDib::kHeaderSize);
    pairing.OnFrame(MakeFrame(), 4600);
    ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));

    const CalcThreadData& job = results.front();
    EXPECT_EQ(job.BitmapWidth, 320);
    EXPECT_EQ(job.BitmapHeight, 240);
    EXPECT_EQ(job.FirstFrame.size(), 76800u);
    EXPECT_EQ(job.SecondFrame.size(), 76800u);
    EXPECT_EQ(job.PixelBytes, 153600u);
    EXPECT_EQ(job.FirstTime, 4000u);
    EXPECT_EQ(job.SecondTime, 4600u);
    EXPECT_EQ(job.Threshold, 1234);
    EXPECT_EQ(job.MinSize, 7u);
    EXPECT_EQ(job.WidthMicrons, 3200.0);
    EXPECT_EQ(job.HeightMicrons, 2400.0);
    EXPECT_EQ(job.DrawLines, 0);
    EXPECT_EQ(job.CropRect, (TrackRect{10, 20, 300, 200}));
    EXPECT_EQ(job.AlphaColor, 0x112233u);
    EXPECT_EQ(job.BetaColor, 0x445566u);
    EXPECT_EQ(job.Azimuth, 30.0);
    // Two equal frames: nothing moved, direction = azimuth, and the document logged it.
    EXPECT_EQ(job.Matches, 0);
    EXPECT_EQ(job.Direction, 30.0);
    EXPECT_EQ(loggedAnswers.front(), 1);
    EXPECT_EQ(pairing.PairState(), FramePairing::WaitingForFirst);
    EXPECT_FALSE(pairing.IsCalculating());
    EXPECT_TRUE(pairing.HeldHeader().empty());
}

// The header copy keeps the colour masks of a bit-field frame.
TEST_F(FramePairingTest, HeaderCopyKeepsTheColourMasks) {
    pairing.OnFrame(MakeFrame(0, 16, PackedDib::kCompressionBitFields), 0);
    ASSERT_EQ(pairing.PairState(), FramePairing::FirstHeld);
    ASSERT_EQ(pairing.HeldHeader().size(), PackedDib::kHeaderSize + 12);
    const std::uint8_t* masks = pairing.HeldHeader().data() + PackedDib::kHeaderSize;
    EXPECT_EQ(masks[0] | masks[1] << 8, 0x7C00);
}

TEST_F(FramePairingTest, CorrectedAzimuthAndNoReading) {
    struct Case {
        double compass;
        double declination;
        double expected;
    };
    // -1: the compass has gone silent; the job measures against the picture's top and the
    // run goes on.
    const Case cases[] = {
        {-1.0, 0.0, 0.0}, {-1.0, 10.0, 0.0}, {5.0, 10.0, 15.0}, {355.0, -10.0, 345.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compass);
        DocFixture doc(c.declination);
        doc.compass.value = c.compass;
        FramePairing p(&doc.doc);
        std::optional<double> azimuth;
        QObject::connect(&p, &FramePairing::resultHandled,
                         [&](const CalcThreadData& job, int) { azimuth = job.Azimuth; });
        p.Begin();
        p.OnFrame(MakeFrame(), 0);
        p.OnFrame(MakeFrame(), 500);
        ASSERT_TRUE(ProcessUntil([&] { return azimuth.has_value(); }));
        EXPECT_DOUBLE_EQ(*azimuth, c.expected);
        ASSERT_TRUE(doc.doc.WaitUntilShown(std::chrono::seconds(10)));
        EXPECT_EQ(doc.views.points.size(), 1u);
    }
}

// In automatic compass mode a point is logged only with a reading: the run waits for the
// first heading, and a pair that finds none is counted, not logged at azimuth 0.
TEST_F(FramePairingTest, AutomaticCompassLogsOnlyMeasurementsWithAReading) {
    struct Case {
        const char* name;
        bool automatic;
        // The compass before each of four frames (two pairs when all are taken).
        std::vector<double> readings;
        int pairs;     // results handed back
        int logged;    // points logged
        int notLogged; // counted for want of a reading
    };
    const Case cases[] = {
        {"no heading yet: nothing starts", true, {-1, -1, -1, -1}, 0, 0, 0},
        {"the first heading starts the first pair", true, {-1, 40, 40, 40}, 1, 1, 0},
        {"readings throughout", true, {40, 40, 40, 40}, 2, 2, 0},
        {"the compass falls silent", true, {40, 40, 40, -1}, 2, 1, 1},
        {"silent at the first pair's end", true, {40, -1, -1, -1}, 2, 0, 2},
        {"a set azimuth is never missing", false, {-1, -1, -1, -1}, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocFixture doc;
        doc.compass.automatic = c.automatic;
        FramePairing p(&doc.doc);
        int results = 0;
        QObject::connect(&p, &FramePairing::resultHandled,
                         [&](const CalcThreadData&, int) { ++results; });
        p.Begin();
        std::uint32_t stamp = 0;
        for (double reading : c.readings) {
            doc.compass.value = reading;
            p.OnFrame(MakeFrame(), stamp);
            stamp += 500;
            const int expected = results + (p.IsCalculating() ? 1 : 0);
            ASSERT_TRUE(ProcessUntil([&] { return results == expected; }));
        }
        EXPECT_EQ(results, c.pairs);
        EXPECT_EQ(int(doc.Records().size()), c.logged);
        EXPECT_EQ(doc.doc.NotLoggedWithoutReading(), c.notLogged);
        for (const CDataPoint& point : doc.Records())
            EXPECT_EQ(point.direction, c.automatic ? 40.0 : 0.0);
    }
    EXPECT_EQ(CVarnelDoc::NotLoggedText(3), "3 points not logged: no compass reading");
}

TEST_F(FramePairingTest, FramesDuringARunningWorkerAreDroppedWithoutEffect) {
    pairing.OnFrame(MakeFrame(), 100);
    pairing.OnFrame(MakeFrame(), 600);
    ASSERT_EQ(pairing.PairState(), FramePairing::Calculating);
    for (std::uint32_t t = 700; t < 2000; t += 100)
        pairing.OnFrame(MakeFrame(), t);
    pairing.SetPendingMarker('Q'); // waits for the next pair
    EXPECT_EQ(pairing.PairState(), FramePairing::Calculating);
    ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].FirstTime, 100u);
    EXPECT_EQ(results[0].SecondTime, 600u);
    EXPECT_EQ(results[0].Marker, 0);
    // The next pair begins with the first frame after the result.
    pairing.OnFrame(MakeFrame(), 2100);
    ASSERT_EQ(pairing.PairState(), FramePairing::FirstHeld);
    EXPECT_EQ(pairing.HeldJob()->FirstTime, 2100u);
}

TEST_F(FramePairingTest, MarkerIsTakenByOneJobAndLoggedWithItsPoint) {
    pairing.SetPendingMarker('K');
    RunPair(0);
    EXPECT_EQ(results.back().Marker, 'K');
    EXPECT_EQ(pairing.PendingMarker(), 0);
    RunPair(1000);
    EXPECT_EQ(results.back().Marker, 0);

    const std::vector<CDataPoint> records = fx.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].marker, 'K');
    EXPECT_EQ(records[1].marker, 0);
    ASSERT_EQ(fx.views.points.size(), 2u);
    EXPECT_EQ(fx.views.points[0].marker, 'K');
}

// A result the document does not log (here: too few matches) loses its marker.
TEST_F(FramePairingTest, MarkerOfAResultThatIsNotLoggedIsLost) {
    fx.doc.SetLogFilter(1, 500);
    pairing.SetPendingMarker('Z');
    RunPair(0);
    EXPECT_EQ(loggedAnswers.back(), 0);
    EXPECT_EQ(pairing.PendingMarker(), 0);
    EXPECT_TRUE(fx.Records().empty());
}

// Each failure is reported with its text, and only reported: the pairing opens no box (the
// scripted prompts would fail the test on one).
TEST_F(FramePairingTest, FailuresReportTheirTextAndEveryFrameIsFreed) {
    using Step = FramePairing::Step;
    struct Case {
        Step step;
        const char* message;
        bool stopsTracking;
        FramePairing::State after;
    };
    const Case cases[] = {
        {Step::JobRecord, "Failed To Allocate Thread Data Buffer !", true,
         FramePairing::WaitingForFirst},
        {Step::Header, "Memory Allocation Error - BITMAPINFO !", false,
         FramePairing::WaitingForFirst},
        {Step::FirstPixels, "Memory Allocation Error - VideoBuffer 1 !", false,
         FramePairing::WaitingForFirst},
        {Step::SecondPixels, "Memory Allocation Error - VideoBuffer 2 !", false,
         FramePairing::FirstHeld},
        {Step::Worker, "Memory Allocation Error - CalcThread !", false, FramePairing::FirstHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FramePairing p(&fx.doc);
        int stops = 0;
        QStringList reported;
        QObject::connect(&p, &FramePairing::trackingStopped, [&] { ++stops; });
        QObject::connect(&p, &FramePairing::failed, [&](const QString& t) { reported << t; });
        p.SetFaultHook([&](Step s) { return s == c.step; });
        p.Begin();
        p.SetPendingMarker('M');
        p.OnFrame(MakeFrame(), 0);
        if (p.PairState() == FramePairing::FirstHeld)
            p.OnFrame(MakeFrame(), 500);
        EXPECT_EQ(reported, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(stops, c.stopsTracking ? 1 : 0);
        EXPECT_EQ(p.PairState(), c.after);
        // The marker stays for the job that does get a worker.
        EXPECT_EQ(p.PendingMarker(), 'M');

        // Once the fault is gone, the pairing goes on by itself.
        p.SetFaultHook({});
        p.OnFrame(MakeFrame(), 1000);
        p.OnFrame(MakeFrame(), 1500);
        EXPECT_EQ(p.PairState(), FramePairing::Calculating);
    }
}

// A frame without pixel words is skipped and logged, a missing frame is reported.
TEST_F(FramePairingTest, UnusableFramesAreSkipped) {
    pairing.OnFrame(MakeFrame(0, 8), 0);
    pairing.OnFrame(MakeFrame(0, 24), 10);
    EXPECT_EQ(pairing.PairState(), FramePairing::WaitingForFirst);
    EXPECT_TRUE(failures.isEmpty());

    pairing.OnFrame(nullptr, 20);
    EXPECT_EQ(failures, QStringList{QStringLiteral("Unable To Lock Memory !")});
    pairing.OnFrame(MakeFrame(), 30);
    EXPECT_EQ(pairing.PairState(), FramePairing::FirstHeld);
}

TEST_F(FramePairingTest, FramesWhileTrackingIsOffAreFreedUnused) {
    pairing.End();
    pairing.OnFrame(MakeFrame(), 0);
    EXPECT_EQ(pairing.PairState(), FramePairing::WaitingForFirst);
    pairing.Begin();
    pairing.OnFrame(MakeFrame(), 0);
    EXPECT_EQ(pairing.PairState(), FramePairing::FirstHeld);
    // A new start of tracking frees a job left over and starts a new pair.
    pairing.Begin();
    EXPECT_EQ(pairing.PairState(), FramePairing::WaitingForFirst);
    EXPECT_EQ(pairing.HeldJob(), nullptr);
}

// Frames posted from the grab thread arrive on the pairing's thread; those still queued when
// the pairing goes are freed with their events (the leak checker sees any that are not).
TEST_F(FramePairingTest, PostedFramesArriveOnThePairingsThread) {
    std::thread grab([&] {
        for (std::uint32_t t = 0; t <= 500; t += 100)
            pairing.PostFrame(MakeFrame(), t);
    });
    grab.join();
    ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].SecondTime, 500u);

    auto other = std::make_unique<FramePairing>(&fx.doc);
    other->Begin();
    for (std::uint32_t t = 0; t < 5; ++t)
        other->PostFrame(MakeFrame(), t);
    other.reset();
    QCoreApplication::processEvents();
}

// With the automatic delay the pairs wait for the delay the last result asked for, which is
// announced when tracking starts and after every result; without it nothing is announced.
TEST_F(FramePairingTest, WithAutoDelayPairsWaitForTheDelayInUse) {
    TrackingParameters p;
    p.FrameDelay = 100;
    p.AutoDelay = 1;
    p.MaxDelay = 10000;
    pairing.SetParameters(p);
    std::vector<int> announced;
    QObject::connect(&pairing, &FramePairing::captureDelay,
                     [&](int milliseconds) { announced.push_back(milliseconds); });
    pairing.Begin();
    EXPECT_EQ(announced, std::vector<int>{100});

    // The test pictures' blobs move 17 pixels in 500 ms: less than two of their diameters,
    // so the delay doubles, as far as one pair may take it.
    std::vector<CDataPoint> tested;
    QObject::connect(&pairing, &FramePairing::testResult,
                     [&](const CDataPoint& point) { tested.push_back(point); });
    ASSERT_TRUE(pairing.StartTestCalculation(5000));
    ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));
    EXPECT_EQ(pairing.CaptureDelayInUse(), 200);
    EXPECT_EQ(announced, (std::vector<int>{100, 200}));
    ASSERT_EQ(tested.size(), 1u);
    EXPECT_FALSE(tested.back().belowResolution);
    EXPECT_TRUE(fx.views.points.empty()); // a check, not a data point

    pairing.OnFrame(MakeFrame(), 1000);
    pairing.OnFrame(MakeFrame(), 1199);
    EXPECT_EQ(pairing.PairState(), FramePairing::FirstHeld);
    pairing.OnFrame(MakeFrame(), 1200);
    EXPECT_EQ(pairing.PairState(), FramePairing::Calculating);
    ASSERT_TRUE(ProcessUntil([&] { return results.size() == 2; }));
    // Frames without particles teach nothing: the delay stays.
    EXPECT_EQ(pairing.CaptureDelayInUse(), 200);

    // Switched off, the configured delay is the delay again, and nobody hears of it.
    p.AutoDelay = 0;
    pairing.SetParameters(p);
    pairing.Begin();
    EXPECT_EQ(pairing.CaptureDelayInUse(), 100);
    EXPECT_EQ(announced.size(), 3u);
}

// A recording's frames handed over as words give the jobs and results that the same frames
// give as bitmaps, pair after pair, with a worker per pair or one that stays; a record used
// again for the next pair carries nothing of the last (its marker, its particles).
TEST_F(FramePairingTest, WordsGiveWhatFramesGive) {
    auto topDown = [](int picture) {
        const std::vector<std::uint16_t> bottomUp = BuiltinPictures::Picture(picture);
        std::vector<std::uint16_t> rows(bottomUp.size());
        for (int y = 0; y < 240; ++y)
            std::copy_n(bottomUp.begin() + (239 - y) * 320, 320, rows.begin() + y * 320);
        return rows;
    };
    const std::vector<std::uint16_t> pictures[] = {topDown(BuiltinPictures::kTestPicture1),
                                                   topDown(BuiltinPictures::kTestPicture2)};
    // (first picture, second picture, marker) per pair: a flow, none, the flow again.
    const struct {
        int first, second;
        char marker;
    } pairs[] = {{0, 1, 'K'}, {1, 1, 0}, {0, 1, 0}};
    struct Seen {
        std::vector<std::uint16_t> first, second;
        ParticleList alpha;
        int matches;
        double velocity;
        char marker;
        std::uint32_t pixelBytes;
    };
    auto run = [&](bool words) {
        std::vector<Seen> seen;
        FramePairing p(&fx.doc);
        TrackingParameters params;
        params.FrameDelay = 500;
        p.SetParameters(params);
        if (words)
            p.UseLongLivedWorker();
        QObject::connect(&p, &FramePairing::resultHandled, [&](const CalcThreadData& job, int) {
            seen.push_back({job.FirstFrame, job.SecondFrame, job.AlphaParticles, job.Matches,
                            job.Velocity, job.Marker, job.PixelBytes});
        });
        p.Begin();
        std::uint32_t stamp = 1000;
        for (const auto& pair : pairs) {
            p.SetPendingMarker(pair.marker);
            for (int picture : {pair.first, pair.second}) {
                if (words)
                    p.OnFrameWords(pictures[picture], 320, 240, stamp);
                else
                    p.OnFrame(
                        VidFrame::FromPackedDib(
                            PackedDib::FromRgb555(pictures[picture], 320, 240, PackedDib::Color32k),
                            stamp),
                        stamp);
                stamp += 500;
            }
            const std::size_t before = seen.size();
            EXPECT_TRUE(ProcessUntil([&] { return seen.size() > before; }));
        }
        return seen;
    };
    const std::vector<Seen> frames = run(false), words = run(true);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(words.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(words[i].first, frames[i].first);
        EXPECT_EQ(words[i].second, frames[i].second);
        EXPECT_EQ(words[i].alpha, frames[i].alpha);
        EXPECT_EQ(words[i].matches, frames[i].matches);
        EXPECT_EQ(words[i].velocity, frames[i].velocity);
        EXPECT_EQ(words[i].marker, frames[i].marker);
        EXPECT_EQ(words[i].pixelBytes, 153600u);
    }
    EXPECT_EQ(frames[0].first, BuiltinPictures::Picture(BuiltinPictures::kTestPicture1));
    EXPECT_EQ(frames[0].matches, 8);
    EXPECT_EQ(frames[0].marker, 'K');
    EXPECT_EQ(frames[1].matches, 0);
    EXPECT_TRUE(frames[1].alpha.empty());
    EXPECT_EQ(frames[1].marker, 0);

    // Too few words for the size: dropped, and nothing held.
    FramePairing p(&fx.doc);
    p.Begin();
    p.OnFrameWords(std::span(pictures[0]).first(1000), 320, 240, 0);
    EXPECT_EQ(p.PairState(), FramePairing::WaitingForFirst);
    EXPECT_EQ(p.HeldJob(), nullptr);
}
