// Recording a tracking run while it measures: every frame written as a recording beside the
// well and passed on, a full disk that stops the recording and never the measuring, and the
// recording measured again giving the live run's flow.
#include "run/RunRecorder.h"
#include "devices/PackedDib.h"
#include "devices/Recording.h"
#include "framework/Profile.h"
#include "framework/Ticks.h"
#include "run/RecordingMeasure.h"
#include "run/ReplayRun.h"
#include "run/TrackingRun.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include "ProcessUntil.h"
#include "RunTestSupport.h"
#include "ScriptedPrompts.h"
#include "VirtualClock.h"

#include <QDir>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>

using namespace runtest;

namespace {

// Counts the frames handed on, from any thread.
class CountingReceiver final : public IFrameReceiver {
public:
    void PostFrame(FrameHandle frame, std::uint32_t stamp) override {
        std::lock_guard guard(lock);
        if (frame)
            stamps.push_back(stamp);
    }
    std::vector<std::uint32_t> Stamps() {
        std::lock_guard guard(lock);
        return stamps;
    }
    std::mutex lock;
    std::vector<std::uint32_t> stamps;
};

// Posts `count` frames from a thread of its own, as the grab thread does; stamps 33 ms apart.
void PostFrames(RunRecorder& recorder, int count, std::uint32_t first = 1000) {
    std::thread grab([&] {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t stamp = first + std::uint32_t(i) * 33;
            recorder.PostFrame(MakeFrame(stamp), stamp);
        }
    });
    grab.join();
}

QString Folder(const QString& name) {
    return QDir(TestScratchDir()).filePath(name);
}

} // namespace

TEST(RunRecorderTest, RecordsEveryFrameAsARecordingAndPassesItOn) {
    RunRecorder recorder;
    QStringList failures;
    QObject::connect(&recorder, &RunRecorder::failed,
                     [&](const QString& text) { failures.push_back(text); });
    CountingReceiver next;
    const QString folder = RunRecorder::FolderFor(Folder(QStringLiteral("Well 7.vnl")),
                                                  QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9)));
    EXPECT_EQ(folder, Folder(QStringLiteral("Well 7 2026-12-13 14-05-09")));
    QString error;
    ASSERT_TRUE(recorder.Start(folder, {{"Well", "Well 7"}, {"Azimuth", "12.50"}}, &next, error))
        << error.toStdString();
    // More than an index's worth, so the index is rewritten on the way.
    PostFrames(recorder, RunRecorder::kIndexEvery + 20, TickCount());
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(recorder.FramesWritten(), RunRecorder::kIndexEvery + 20);
    // Frames after the end only pass on.
    PostFrames(recorder, 3, 90000);
    EXPECT_EQ(next.Stamps().size(), std::size_t(RunRecorder::kIndexEvery + 23));

    const auto opened = Recording::Open(folder.toStdString());
    const std::unique_ptr<Recording>& recording = opened.value;
    ASSERT_TRUE(opened.result.ok) << opened.result.message.toStdString();
    const std::vector<std::uint32_t> passed = next.Stamps();
    EXPECT_EQ(recording->Stamps(), std::vector<std::uint32_t>(passed.begin(), passed.end() - 3));
    EXPECT_EQ(recording->Settings(), (std::vector<std::pair<std::string, std::string>>{
                                         {"Well", "Well 7"}, {"Azimuth", "12.50"}}));
    std::vector<std::uint16_t> pixels;
    const Result loaded = recording->Load(recording->Count() - 1, pixels);
    EXPECT_TRUE(loaded.ok) << loaded.message.toStdString();
    // Its start is the calendar time of the first frame: a moment ago.
    EXPECT_LT(std::llabs(recording->StartMs() - QDateTime::currentMSecsSinceEpoch()), 600000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty());
}

// A disk that fills up: the write that fails, or the free room falling below what the well's
// records need. The recording stops with one message; every frame still goes on, and what
// was written stays a recording.
TEST(RunRecorderTest, AFullDiskStopsTheRecordingOnceAndNeverTheFrames) {
    const struct {
        const char* name;
        int failAt;        // the write of this frame fails (0: none)
        int lowRoomAt;     // from this frame on, the room left is below the reserve (0: never)
        int written;       // frames in the recording afterwards
        const char* cause; // in the message
    } cases[] = {
        {"write", 6, 0, 5, "No space left on device"},
        {"room", 0, 40, 30, "the disk is nearly full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecorder recorder;
        std::atomic<int> writes{0};
        recorder.SetIo({[&](const QString& path, const QByteArray& bytes, QString* reason) {
                            if (path.endsWith(QLatin1String(".bmp")) && ++writes == c.failAt) {
                                *reason = QStringLiteral("No space left on device");
                                return false;
                            }
                            QFile file(path);
                            return file.open(QIODevice::WriteOnly) &&
                                   file.write(bytes) == bytes.size();
                        },
                        [&](const QString&) -> qint64 {
                            return c.lowRoomAt && writes >= c.lowRoomAt - 10 ? 1024 : 1LL << 40;
                        }});
        CountingReceiver next;
        QStringList failed;
        QObject::connect(&recorder, &RunRecorder::failed,
                         [&](const QString& text) { failed.push_back(text); });
        const QString folder = Folder(QString::fromLatin1(c.name));
        QString error;
        ASSERT_TRUE(recorder.Start(folder, {}, &next, error));
        PostFrames(recorder, 80);
        ASSERT_TRUE(ProcessUntil([&] { return failed.size() == 1; }));
        PostFrames(recorder, 20, 50000);
        recorder.Stop();
        QCoreApplication::processEvents();
        EXPECT_EQ(failed.size(), 1);
        const QString text = failed.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("The recording of this run stopped: ") +
                                    QLatin1String(c.cause)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("The measuring goes on."))) << text.toStdString();
        EXPECT_EQ(next.Stamps().size(), 100u);
        EXPECT_FALSE(recorder.IsRecording());
        const auto opened = Recording::Open(folder.toStdString());
        const std::unique_ptr<Recording>& recording = opened.value;
        ASSERT_TRUE(opened.result.ok) << opened.result.message.toStdString();
        EXPECT_EQ(int(recording->Count()), c.written);
    }
}

TEST(RunRecorderTest, DoesNotBeginOnAFullDiskOrOverAnotherFolder) {
    RunRecorder recorder;
    CountingReceiver next;
    QString error;
    const QString taken = Folder(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(taken));
    EXPECT_FALSE(recorder.Start(taken, {}, &next, error));
    EXPECT_TRUE(error.contains(QStringLiteral("exists already"))) << error.toStdString();

    recorder.SetIo({[](const QString&, const QByteArray&, QString*) { return true; },
                    [](const QString&) -> qint64 { return 1024; }});
    const QString full = Folder(QStringLiteral("full"));
    EXPECT_FALSE(recorder.Start(full, {}, &next, error));
    EXPECT_TRUE(error.contains(QStringLiteral("nearly full"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(full));
    // The frames go on all the same.
    PostFrames(recorder, 4);
    EXPECT_EQ(next.Stamps().size(), 4u);
}

namespace {

double MeanVelocity(const std::vector<CDataPoint>& points) {
    double sum = 0.0;
    for (const CDataPoint& p : points)
        sum += p.velocity;
    return points.empty() ? 0.0 : sum / double(points.size());
}

double MeanDirection(const std::vector<CDataPoint>& points) {
    double s = 0.0, c = 0.0;
    for (const CDataPoint& p : points) {
        s += std::sin(p.direction * std::numbers::pi / 180.0);
        c += std::cos(p.direction * std::numbers::pi / 180.0);
    }
    return std::fmod(std::atan2(s, c) * 180.0 / std::numbers::pi + 360.0, 360.0);
}

struct LiveRun {
    std::vector<CDataPoint> points;
    std::vector<RunNotice> notices;
    QString recording;
    int framesWritten = 0;
    bool trackingAfterNotices = false;
};

// Measures the synthetic scene with every run recorded until `points` points are logged.
LiveRun MeasureRecorded(int points, std::optional<RunRecorder::Io> io = {}) {
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowSpeed"),
                         QStringLiteral("120"));
    Profile::WriteString(QStringLiteral("Simulator"), QStringLiteral("FlowDirection"),
                         QStringLiteral("70"));
    Profile::WriteInt(QStringLiteral("Simulator"), QStringLiteral("Seed"), 777);
    LiveRun live;
    ScopedVirtualClock ticks;
    DocFixture fx;
    fx.compass.value = 30.0;
    ReadyHost host;
    TrackingRun run(&fx.doc, &host);
    UseProfileScene(run);
    if (io)
        run.Recorder().SetIo(*io);
    run.SetRecordRuns(true, {{"Card", std::to_string(VceCardType)}});
    // The recording's notices (the VCE card tells about its unsaved settings too).
    QObject::connect(&run, &TrackingRun::notice, [&](const RunNotice& n) {
        if (n.text.contains(QLatin1String("record")))
            live.notices.push_back(n);
    });
    TestPrompts().AcceptAllOkMessages(); // the VCE card's note about unsaved settings
    run.ToggleTracking();
    EXPECT_TRUE(run.IsTrackingActive());
    EXPECT_TRUE(ProcessUntil([&] { return int(fx.views.points.size()) >= points; }, 300000));
    live.trackingAfterNotices = run.IsTrackingActive();
    run.ToggleTracking();
    ProcessUntil([&] { return !run.Pairing().IsCalculating(); });
    run.Shutdown();
    live.recording = run.Recorder().Folder();
    live.framesWritten = run.Recorder().FramesWritten();
    live.points = fx.views.points;
    EXPECT_EQ(fx.Records().size(), fx.views.points.size());
    return live;
}

} // namespace

// The recording of a live run, measured again, gives the flow the live run measured.
TEST(RunRecorderTest, ARecordedRunMeasuredAgainGivesTheLiveFlow) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestScratchDir()); // the card keeps its files in the working folder
    const LiveRun live = MeasureRecorded(12);
    EXPECT_TRUE(live.notices.empty());
    ASSERT_GE(live.points.size(), 12u);
    // Beside the well, named after it.
    EXPECT_EQ(QFileInfo(live.recording).dir(), QDir(TestScratchDir()));
    EXPECT_TRUE(QFileInfo(live.recording).fileName().startsWith(QStringLiteral("run ")));

    RecordingMeasure again;
    QString error;
    ASSERT_TRUE(again.OpenRecording(live.recording, error)) << error.toStdString();
    EXPECT_EQ(int(again.Source()->Count()), live.framesWritten);
    EXPECT_EQ(again.RecordedSetting("Azimuth"), QStringLiteral("30.00"));
    EXPECT_EQ(again.RecordedSetting("Card"), QString::number(VceCardType));
    EXPECT_TRUE(again.HasRecordedCompass());
    const QString well = Folder(QStringLiteral("again.vnl"));
    ASSERT_TRUE(again.CreateWell(well, error)) << error.toStdString();
    again.SetAzimuth(200.0); // unused: the recording's own compass said 30
    TrackingParameters parameters;
    parameters.Load();
    const RecordingMeasure::Outcome outcome = again.Run(parameters);
    EXPECT_EQ(outcome.status, RecordingMeasure::Status::Done) << outcome.error.toStdString();
    std::vector<CDataPoint> replayed;
    VnlFile::Scan(well, true, [&](const CDataPoint& p) { replayed.push_back(p); });
    ASSERT_GE(replayed.size(), 10u);
    const double v = MeanVelocity(live.points), w = MeanVelocity(replayed);
    RecordProperty("velocity", std::to_string(v) + " live, " + std::to_string(w) + " replayed");
    // A short run: the two see different pairs of frames (the live run drops those that come
    // while it calculates), so the bound is wider than a long run's 2 %.
    EXPECT_NEAR(w, v, 0.05 * v);
    EXPECT_LE(
        std::fabs(std::remainder(MeanDirection(replayed) - MeanDirection(live.points), 360.0)),
        3.0);
    QDir::setCurrent(previous);
}

// Frames are read ahead while a pair is calculated, the second one as the capture delay in
// use foretells it; the automatic delay then changes the delay after the first pairs. Every
// pair must still be measured on its own frames: each frame of this recording shows dark
// squares a little further right than the frame before, so any pair of frames gives the
// same flow, and a frame taken for another one a different flow.
TEST(RunRecorderTest, AReplayMeasuresEveryPairOnItsOwnFramesWhileTheDelayChanges) {
    const QString folder = Folder(QStringLiteral("moving"));
    QDir().mkpath(folder);
    RecordingWriter writer(folder.toStdString(), 1'765'000'000'000LL, {});
    // Squares scattered at random (a repeating pattern would match at more than one shift),
    // moving 2 pixels right a frame: the delay that moves them two diameters is longer than
    // the 100 ms the run starts with.
    std::mt19937 rng(38);
    std::vector<std::pair<int, int>> squares(100);
    for (auto& [x, y] : squares)
        y = std::uniform_int_distribution<int>(0, 235)(rng),
        x = std::uniform_int_distribution<int>(-480, 319)(rng);
    std::vector<std::uint8_t> grey;
    for (int i = 0; i < 240; ++i) {
        grey.assign(320 * 240, 160);
        for (const auto& [x, y] : squares)
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    if (const int at = x + 2 * i + dx; at >= 0 && at < 320)
                        grey[std::size_t(y + dy) * 320 + std::size_t(at)] = 20;
        const auto stamp = static_cast<std::uint32_t>(1000 + (i * 1000 + 15) / 30);
        const std::string name = RecordingWriter::FrameFileName(i + 1, stamp);
        const auto file = BitmapFileBytes(PackedDib::FromGrey(grey, 320, 240, PackedDib::Color32k));
        QFile out(folder + '/' + QString::fromStdString(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
        writer.Add(stamp, name);
    }
    ASSERT_TRUE(writer.Flush().ok);
    const auto opened = Recording::Open(folder.toStdString());
    ASSERT_TRUE(opened.result.ok) << opened.result.message.toStdString();

    DocFixture fx;
    TrackingParameters parameters;
    parameters.FrameDelay = 100; // the shortest delay the automatic one may take
    parameters.AutoDelay = 1;
    std::vector<std::int32_t> delays;
    QString error;
    {
        ReplayRun replay(&fx.doc, *opened.value);
        replay.ApplyParameters(parameters);
        QObject::connect(&replay.Pairing(), &FramePairing::captureDelay,
                         [&](std::int32_t ms) { delays.push_back(ms); });
        ASSERT_TRUE(replay.Run(error)) << error.toStdString();
    }
    const std::vector<CDataPoint> records = fx.Records();
    ASSERT_GE(records.size(), 8u);
    ASSERT_FALSE(delays.empty());
    EXPECT_GT(delays.back(), 100); // the delay did change
    std::vector<double> velocities;
    for (const CDataPoint& p : records)
        velocities.push_back(p.velocity);
    std::sort(velocities.begin(), velocities.end());
    const double median = velocities[velocities.size() / 2];
    for (const CDataPoint& p : records) {
        EXPECT_NEAR(p.velocity, median, 0.03 * median);
        EXPECT_NEAR(p.direction, 90.0, 1.0);
    }
}

// A disk that fills up while tracking: one message, and the run measures on and logs its
// points to the well.
TEST(RunRecorderTest, AFailedRecordingLeavesTheRunMeasuring) {
    const QString previous = QDir::currentPath();
    QDir::setCurrent(TestScratchDir());
    std::atomic<int> writes{0};
    const LiveRun live = MeasureRecorded(
        8, RunRecorder::Io{[&](const QString& path, const QByteArray& bytes, QString* reason) {
                               if (path.endsWith(QLatin1String(".bmp")) && ++writes > 10) {
                                   *reason = QStringLiteral("No space left on device");
                                   return false;
                               }
                               QFile file(path);
                               return file.open(QIODevice::WriteOnly) &&
                                      file.write(bytes) == bytes.size();
                           },
                           [](const QString&) -> qint64 { return -1; }});
    ASSERT_EQ(live.notices.size(), 1u);
    EXPECT_TRUE(live.notices.front().text.startsWith(
        QStringLiteral("The recording of this run stopped: No space left on device")))
        << live.notices.front().text.toStdString();
    EXPECT_TRUE(live.trackingAfterNotices);
    EXPECT_GE(live.points.size(), 8u);
    EXPECT_EQ(live.framesWritten, 10);
    QDir::setCurrent(previous);
}

// The compass of a recorded run read back: the sample in force at the replay's tick, across
// the wrap of the tick count; a file that is not a compass record, or a damaged line in one,
// is an error that names the file and the line, never a record without it.
TEST(RunRecorderTest, RecordedCompassGivesTheAzimuthInForceAtTheTick) {
    const std::uint32_t wrap = 0xFFFFFF00u;
    const QString folder = Folder(QStringLiteral("compass"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QLatin1String(RecordedCompass::kFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecordedCompass::FileBytes(
        {{wrap, 10.0}, {wrap + 200, 20.5}, {wrap + 400, -1.0}, {wrap + 600, 350.0}}));
    file.close();
    const std::unique_ptr<RecordedCompass> compass = std::move(RecordedCompass::Load(folder).value);
    ASSERT_NE(compass, nullptr);
    const struct {
        std::uint32_t tick;
        double azimuth;
    } cases[] = {{wrap - 50, 10.0},  {wrap, 10.0},        {wrap + 199, 10.0},  {wrap + 200, 20.5},
                 {wrap + 450, -1.0}, {wrap + 600, 350.0}, {wrap + 5000, 350.0}};
    for (const auto& c : cases) {
        VirtualTickClock clock(c.tick);
        SetTickClock(&clock);
        EXPECT_DOUBLE_EQ(compass->GetAzimuth(), c.azimuth) << c.tick;
        SetTickClock(nullptr);
    }
    const struct {
        QByteArray bytes;
        int line;
    } bad[] = {{"Ostrane compass 1\n", 1},
               {"10 20\n", 1},
               {"Ostrane compass 1\n10 20\njunk line\n", 3},
               {"Ostrane compass 1\n10 20 30\n", 2},
               {"Ostrane compass 1\n10 nan\n", 2},
               {"Ostrane compass 1\n500 20\n400 30\n", 3}};
    for (const auto& b : bad) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(b.bytes);
        file.close();
        const auto loaded = RecordedCompass::Load(folder);
        EXPECT_FALSE(loaded.result.ok) << b.bytes.toStdString();
        EXPECT_TRUE(
            loaded.result.message.contains(QStringLiteral("%1 is damaged (line %2)")
                                               .arg(QDir::toNativeSeparators(file.fileName()))
                                               .arg(b.line)))
            << loaded.result.message.toStdString();
    }
    const auto none = RecordedCompass::Load(Folder(QStringLiteral("none")));
    EXPECT_TRUE(none.result.ok);
    EXPECT_EQ(none.value, nullptr);
}

// A disk too full for the index as well: the frames on it get their index and compass record
// as soon as there is room again, or at the stop; the message says what the recording holds,
// and a second one tells when even the stop could not write them.
TEST(RunRecorderTest, FramesOnAFullDiskGetTheirIndexOnceThereIsRoom) {
    const struct {
        const char* name;
        bool roomDuringRun; // room returns while tracking goes on
        bool roomAtStop;    // room returns just before tracking stops
    } cases[] = {
        {"room returns", true, true}, {"room at stop", false, true}, {"never", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecorder recorder;
        std::atomic<bool> full{false};
        std::atomic<int> frames{0};
        recorder.SetIo({[&](const QString& path, const QByteArray& bytes, QString* reason) {
                            if (path.endsWith(QLatin1String(".bmp")) && ++frames == 6)
                                full = true;
                            if (full) {
                                *reason = QStringLiteral("No space left on device");
                                return false;
                            }
                            QFile file(path);
                            return file.open(QIODevice::WriteOnly) &&
                                   file.write(bytes) == bytes.size();
                        },
                        [](const QString&) -> qint64 { return -1; }});
        FixedAzimuth compass(77.0);
        recorder.SetAzimuthSource(&compass);
        QStringList failed;
        QObject::connect(&recorder, &RunRecorder::failed,
                         [&](const QString& text) { failed.push_back(text); });
        CountingReceiver next;
        const QString folder = Folder(QStringLiteral("full index %1").arg(c.name));
        QString error;
        ASSERT_TRUE(recorder.Start(folder, {{"Azimuth", "77.00"}}, &next, error));
        PostFrames(recorder, 20);
        ASSERT_TRUE(ProcessUntil([&] { return failed.size() == 1; }));
        EXPECT_TRUE(failed.front().contains(
            QStringLiteral(
                "The 5 frames recorded until then are in %1;\ntheir index and compass record could "
                "not be written yet (No space left on device)")
                .arg(QDir::toNativeSeparators(folder))))
            << failed.front().toStdString();
        const auto indexed = [&] {
            const auto opened = Recording::Open(folder.toStdString());
            return opened.result.ok && opened.value->Count() == 5;
        };
        if (c.roomDuringRun) {
            full = false;
            EXPECT_TRUE(ProcessUntil(indexed, 3 * RunRecorder::kIndexRetryMs));
        } else {
            EXPECT_FALSE(indexed());
        }
        full = !c.roomAtStop;
        recorder.Stop();
        if (c.roomAtStop) {
            EXPECT_TRUE(indexed());
            const auto recorded = RecordedCompass::Load(folder);
            ASSERT_TRUE(recorded.result.ok) << recorded.result.message.toStdString();
            ASSERT_NE(recorded.value, nullptr);
            EXPECT_EQ(recorded.value->GetAzimuth(), 77.0);
            QCoreApplication::processEvents();
            EXPECT_EQ(failed.size(), 1);
        } else {
            ASSERT_TRUE(ProcessUntil([&] { return failed.size() == 2; }, 5000));
            EXPECT_TRUE(failed.back().startsWith(
                QStringLiteral("The index and compass record of the recording %1 could not be "
                               "written: No space left on device.")
                    .arg(QDir::toNativeSeparators(folder))))
                << failed.back().toStdString();
        }
    }
}
