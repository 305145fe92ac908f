// Frame sources behind the stand-in cards: recordings written and read back, played on the
// tick clock, shown by every card type; sources without a picture read as no signal.
#include "devices/PackedDib.h"
#include "devices/Recording.h"
#include "framework/Profile.h"
#include "video/VideoSettings.h"
#include "video/VideoStart.h"

#include "VideoTestSupport.h"
#include "VirtualClock.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>

namespace {
using Pixels = std::vector<std::uint16_t>;

// A picture that differs in every pixel and from frame to frame.
Pixels Pattern(int frame) {
    Pixels p(std::size_t(SourceFrame::kWidth) * SourceFrame::kHeight);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = static_cast<std::uint16_t>((k * 7 + std::size_t(frame) * 1031) & 0x7FFF);
    return p;
}

// Writes a recording of one pattern frame per stamp into `folder`, as grab --out does.
std::string WriteRecording(const QString& folder, const std::vector<std::uint32_t>& stamps) {
    QDir().mkpath(folder);
    RecordingWriter writer(folder.toStdString(), 1'700'000'000'000LL,
                           {{"Card", "1"}, {"Recording", "/data/a\nb"}});
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        const std::string name = RecordingWriter::FrameFileName(int(i) + 1, stamps[i]);
        const auto file =
            BitmapFileBytes(PackedDib::FromRgb555(Pattern(int(i)), 320, 240, PackedDib::Color32k));
        QFile out(folder + '/' + QString::fromStdString(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
        writer.Add(stamps[i], name);
    }
    std::string error;
    EXPECT_TRUE(Succeeded(writer.Flush(), error)) << error;
    return folder.toStdString();
}

FrameSourceSettings RecordingSource(const std::string& folder, bool loop = true) {
    FrameSourceSettings s;
    s.kind = FrameSourceSettings::Kind::Recording;
    s.folder = folder;
    s.loop = loop;
    return s;
}

// Keeps the pixel words of every frame the grab thread posts.
class PixelCollector final : public IFrameReceiver {
public:
    void PostFrame(FrameHandle frame, std::uint32_t) override {
        std::lock_guard guard(m_lock);
        m_frames.push_back(frame->IsTrackingFormat() ? frame->PixelWords() : Pixels());
    }
    std::vector<Pixels> Frames() const {
        std::lock_guard guard(m_lock);
        return m_frames;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Pixels> m_frames;
};

// The words of a tracking frame run bottom-up; the pattern's rows top-down.
Pixels BottomUp(const Pixels& topDown) {
    Pixels out(topDown.size());
    for (int y = 0; y < 240; ++y)
        std::copy_n(topDown.begin() + std::ptrdiff_t(y) * 320, 320,
                    out.begin() + std::ptrdiff_t(239 - y) * 320);
    return out;
}
} // namespace

TEST_F(VideoTest, RecordingFolderReadsBackWhatWasWritten) {
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {500, 533, 567, 600});
    std::string error;
    const auto opened = Recording::Open(folder);
    const auto& recording = opened.value;
    ASSERT_TRUE(Succeeded(opened.result, error)) << error;
    EXPECT_EQ(recording->Stamps(), (std::vector<std::uint32_t>{500, 533, 567, 600}));
    EXPECT_EQ(recording->StartMs(), 1'700'000'000'000LL);
    ASSERT_EQ(recording->Settings().size(), 2u);
    EXPECT_EQ(recording->Settings()[0].second, "1");
    EXPECT_EQ(recording->Settings()[1].second, "/data/a b"); // one line per setting
    // Only the frame asked for is read: the others may even be gone.
    QFile::remove(QString::fromStdString(folder + "/" + RecordingWriter::FrameFileName(2, 533)));
    Pixels pixels;
    ASSERT_TRUE(Succeeded(recording->Load(2, pixels), error)) << error;
    EXPECT_EQ(pixels, Pattern(2));
    EXPECT_FALSE(Succeeded(recording->Load(1, pixels), error));
    EXPECT_FALSE(Succeeded(recording->Load(4, pixels), error));
}

TEST_F(VideoTest, FrameFilesThatAreNoTrackingFrame) {
    const QString dir = TestScratchDir();
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        QFile f(dir + '/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        return (dir + '/' + name).toStdString();
    };
    const auto good = BitmapFileBytes(PackedDib::FromRgb555(Pattern(0), 320, 240, 4));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"cut.bmp", {good.begin(), good.begin() + 20000}, "is not a complete bitmap file"},
        {"empty.bmp", {}, "is not a complete bitmap file"},
        {"huge.bmp", std::vector<std::uint8_t>(5 << 20, 'B'), "is too large for a frame"},
        {"small.bmp", BitmapFileBytes(PackedDib::FromRgb555(Pattern(0), 160, 120, 4)),
         "is not a frame of 320 x 240"},
        {"deep.bmp", BitmapFileBytes(PackedDib::FromRgb555(Pattern(0), 320, 240, 7)),
         "is not a frame of 320 x 240"},
        {"565.bmp", BitmapFileBytes(PackedDib::FromRgb555(Pattern(0), 320, 240, 5)),
         "is not a frame of 320 x 240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels pixels;
        std::string error;
        EXPECT_FALSE(Succeeded(ReadFrameBitmap(write(c.name, c.bytes), pixels), error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    Pixels pixels;
    std::string error;
    EXPECT_TRUE(Succeeded(ReadFrameBitmap(write("good.bmp", good), pixels), error)) << error;
    EXPECT_EQ(pixels, Pattern(0));
}

TEST(PackedDibColour, AGreyPictureEncodesAsItsGreyLevels) {
    // Grey levels that 5 bits hold exactly: the level's bits, repeated into the low bits.
    std::vector<std::uint8_t> grey(64 * 8);
    Pixels words(grey.size());
    for (std::size_t k = 0; k < grey.size(); ++k) {
        const unsigned level = (k * 37) % 32;
        grey[k] = static_cast<std::uint8_t>(level << 3 | level >> 2);
        words[k] = PackedDib::Grey555(grey[k]);
    }
    for (int setting : {1, 2, 3, 4, 5, 7, 8}) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(PackedDib::FromRgb555(words, 64, 8, setting),
                  PackedDib::FromGrey(grey, 64, 8, setting));
    }
    // Colour settings keep the colours: pure red stays red.
    const Pixels red(4, 0x7C00);
    int w = 0, h = 0;
    EXPECT_EQ(PackedDib::ToRgb32(PackedDib::FromRgb555(red, 2, 2, 7), w, h)[0], 0xFF0000u);
    EXPECT_EQ(PackedDib::ToRgb32(PackedDib::FromRgb555(red, 2, 2, 4), w, h)[3], 0xFF0000u);
    EXPECT_TRUE(PackedDib::FromRgb555(red, 4, 4, 4).empty()); // too few pixels
}

TEST_F(VideoTest, PlayerPacesTheRecordingOnTheTickClock) {
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {9000, 9040, 9080, 9200});
    ScopedVirtualClock ticks;
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        RecordingPlayer player(folder, loop);
        std::string error;
        ASSERT_TRUE(Succeeded(player.Open(), error)) << error;
        const std::uint32_t opened = TickCount();
        SourceFrame frame;
        // Not due within the time-out: the player says so after waiting that long.
        ASSERT_EQ(player.Next(frame, 10), FrameSource::Read::Frame);
        EXPECT_EQ(frame.stampMs, opened);
        EXPECT_EQ(frame.pixels, Pattern(0));
        EXPECT_EQ(player.Next(frame, 10), FrameSource::Read::Timeout);
        EXPECT_EQ(TickCount(), opened + 10);
        ASSERT_EQ(player.Next(frame, 100), FrameSource::Read::Frame);
        EXPECT_EQ(frame.stampMs, opened + 40);
        // A reader that comes late gets the frame of now, not the ones it missed.
        ticks.clock.WakeTime(opened + 150);
        ASSERT_EQ(player.Next(frame, 100), FrameSource::Read::Frame);
        EXPECT_EQ(frame.pixels, Pattern(2));
        ASSERT_EQ(player.Next(frame, 100), FrameSource::Read::Frame);
        EXPECT_EQ(frame.stampMs, opened + 200);
        EXPECT_EQ(frame.pixels, Pattern(3));
        if (!loop) {
            EXPECT_EQ(player.Next(frame, 100), FrameSource::Read::Lost);
            EXPECT_NE(player.Error().find("has ended"), std::string::npos) << player.Error();
            continue;
        }
        // Round again one mean frame period after the last frame.
        ASSERT_EQ(player.Next(frame, 100), FrameSource::Read::Frame);
        EXPECT_EQ(frame.stampMs, opened + 200 + 66);
        EXPECT_EQ(frame.pixels, Pattern(0));
    }
}

// A snap shows the frame due nearest to its moment, however late it comes, and says until
// when that frame is shown.
TEST_F(VideoTest, ASnapshotIsTheFrameOfItsMoment) {
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {9000, 9040, 9080, 9200});
    ScopedVirtualClock ticks;
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        RecordingPlayer player(folder, loop);
        std::string error;
        ASSERT_TRUE(Succeeded(player.Open(), error)) << error;
        const std::uint32_t opened = TickCount();
        const struct {
            std::uint32_t at;
            int frame;
            std::uint32_t end;
        } snaps[] = {{0, 0, 40}, {19, 0, 40}, {21, 1, 80}, {130, 2, 200}, {141, 3, 266}};
        for (const auto& snap : snaps) {
            ticks.clock.WakeTime(opened + snap.at);
            SourceFrame frame;
            std::uint32_t end = 0;
            ASSERT_EQ(player.Snapshot(frame, 100, end), FrameSource::Read::Frame) << snap.at;
            EXPECT_EQ(frame.pixels, Pattern(snap.frame)) << snap.at;
            EXPECT_EQ(end, opened + snap.end) << snap.at;
        }
        // Past the end: the start again one mean period on (266 ticks a round), or the end.
        ticks.clock.WakeTime(opened + 266 + 45);
        SourceFrame frame;
        std::uint32_t end = 0;
        if (!loop) {
            EXPECT_EQ(player.Snapshot(frame, 100, end), FrameSource::Read::Lost);
            continue;
        }
        ASSERT_EQ(player.Snapshot(frame, 100, end), FrameSource::Read::Frame);
        EXPECT_EQ(frame.pixels, Pattern(1));
        EXPECT_EQ(end, opened + 266 + 80);
    }
}

namespace {

// Brings a card up as the tracking view does before it starts grabbing: initialised, its
// settings read, configured where its format needs it, prepared.
void ReadyToGrab(CVidCard& card) {
    ASSERT_TRUE(card.Initialize());
    TestPrompts().AcceptAllOkMessages();
    card.ReadIniFile();
    if (!card.DeliversTrackingFormat()) {
        ASSERT_TRUE(card.Configure(nullptr, nullptr));
    }
    ASSERT_TRUE(card.Prepare());
}

} // namespace

TEST_F(VideoTest, EveryCardShowsTheRecordedFrames) {
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {100, 133, 167, 200, 233});
    for (int type : {MrtCardType, VceCardType, VceProCardType}) {
        SCOPED_TRACE(VidCardTypeText(type).toStdString());
        std::vector<Pixels> frames;
        {
            ScopedVirtualClock ticks;
            auto card = CreateVidCard(type, {}, RecordingSource(folder));
            ASSERT_NO_FATAL_FAILURE(ReadyToGrab(*card));
            EXPECT_TRUE(card->DetectSignal());
            PixelCollector collector;
            auto thread = StartGrabThread(card.get(), nullptr, {});
            thread->PostTracking(true, &collector);
            ASSERT_TRUE(WaitFor([&] { return collector.Frames().size() >= 7; }));
            StopVideo(thread, card.get(), true);
            frames = collector.Frames();
        }
        // The recording in its order, round and round; the first frame may go to the look
        // for the signal.
        std::size_t first = 0;
        while (first < 5 && frames[0] != BottomUp(Pattern(int(first))))
            ++first;
        ASSERT_LT(first, 5u) << "no recorded frame came";
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(frames[i], BottomUp(Pattern(int((first + i) % 5)))) << "frame " << i;
    }
}

TEST_F(VideoTest, SourcesWithoutAPictureHaveNoSignal) {
    FrameSourceSettings camera;
    camera.kind = FrameSourceSettings::Kind::Camera;
    camera.device = "/dev/video-none";
    const FrameSourceSettings sources[] = {
        RecordingSource((TestScratchDir() + "/missing").toStdString()),
        camera,
    };
    for (const FrameSourceSettings& source : sources) {
        for (int type : {MrtCardType, VceCardType}) {
            SCOPED_TRACE(type);
            auto card = CreateVidCard(type, {}, source);
            ASSERT_TRUE(card->Initialize());
            EXPECT_FALSE(card->DetectSignal());
            card->Close();
        }
        // The source's own words, as ostrane-cli grab shows them.
        std::string error;
        EXPECT_FALSE(Succeeded(MakeFrameSource(source)->Open(), error));
        EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    }
    // A recording that ends without looping: the signal goes with it.
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {0, 33});
    ScopedVirtualClock ticks;
    auto card = CreateVidCard(VceCardType, {}, RecordingSource(folder, false));
    ASSERT_TRUE(card->Initialize());
    TestPrompts().AcceptAllOkMessages();
    card->ReadIniFile();
    ASSERT_TRUE(card->Prepare());
    FrameHandle frame;
    EXPECT_TRUE(card->Snap() && card->ReadoutFrame(frame));
    EXPECT_TRUE(card->Snap() && card->ReadoutFrame(frame));
    EXPECT_FALSE(card->Snap());
    EXPECT_FALSE(card->DetectSignal());
    card->Close();
}

namespace {
// A source that answers from a script: whether Open works, then what each Next gives.
class ScriptedSource final : public FrameSource {
public:
    std::vector<bool> opens; // one answer per Open; true once they run out
    std::vector<Read> reads; // one answer per Next; Lost once they run out
    int openCalls = 0, nextCalls = 0;

    Result Open() override {
        const bool ok = std::size_t(openCalls) < opens.size() ? opens[openCalls] : true;
        ++openCalls;
        if (ok)
            return Result::Success();
        m_error = "/dev/video5 does not exist";
        return Result::Failure(m_error);
    }
    void Close() override {}
    Read Next(SourceFrame& frame, int) override {
        const Read r = std::size_t(nextCalls) < reads.size() ? reads[nextCalls] : Read::Lost;
        ++nextCalls;
        if (r == Read::Frame)
            frame.pixels = Pattern(nextCalls);
        if (r == Read::Lost)
            m_error = "/dev/video5 stopped delivering pictures";
        return r;
    }
    std::string Error() const override { return m_error; }

private:
    std::string m_error;
};
} // namespace

// A camera that is missing at first, delivers, stops, and comes back: the signal follows it,
// and a card never waits for a source that is not there.
TEST_F(VideoTest, TheSignalFollowsASourceThatComesAndGoes) {
    auto owned = std::make_unique<ScriptedSource>();
    ScriptedSource& source = *owned;
    using R = FrameSource::Read;
    source.opens = {false, false, true};
    source.reads = {R::Frame, R::Timeout, R::Lost, R::Frame};
    SourceCamera camera(std::move(owned));
    camera.Open();
    EXPECT_FALSE(camera.SignalPresent()); // a second Open, still missing
    EXPECT_EQ(source.openCalls, 2);
    SourceFrame frame;
    EXPECT_TRUE(camera.Take(frame, 100)); // opened at last
    EXPECT_EQ(source.openCalls, 3);
    EXPECT_TRUE(camera.SignalPresent());
    EXPECT_FALSE(camera.Take(frame, 100)); // silent for a while
    EXPECT_FALSE(camera.Take(frame, 100)); // gone
    EXPECT_TRUE(camera.SignalPresent());   // the look finds it back
    EXPECT_EQ(source.nextCalls, 4);
    EXPECT_EQ(source.openCalls, 3); // Lost does not close the source: it looks again itself
}

TEST_F(VideoTest, SourceSettingsComeFromTheProfile) {
    EXPECT_EQ(ReadFrameSourceSettings().kind, FrameSourceSettings::Kind::Scene);
    EXPECT_EQ(ReadFrameSourceSettings().device, "/dev/video0");
    const struct {
        const char* kind;
        FrameSourceSettings::Kind expected;
    } kinds[] = {{"camera", FrameSourceSettings::Kind::Camera},
                 {" Recording ", FrameSourceSettings::Kind::Recording},
                 {"scene", FrameSourceSettings::Kind::Scene},
                 {"tape", FrameSourceSettings::Kind::Scene}};
    for (const auto& k : kinds) {
        Profile::WriteString("Source", "Kind", k.kind);
        EXPECT_EQ(ReadFrameSourceSettings().kind, k.expected) << k.kind;
    }
    Profile::WriteString("Source", "Device", "/dev/video2");
    Profile::WriteString("Source", "File", "/data/run.mp4");
    Profile::WriteInt("Source", "Loop", 0);
    const FrameSourceSettings s = ReadFrameSourceSettings();
    EXPECT_EQ(s.device, "/dev/video2");
    EXPECT_EQ(s.RecordingPath(), "/data/run.mp4");
    EXPECT_FALSE(s.loop);
    Profile::WriteString("Source", "Folder", "/data/run");
    EXPECT_EQ(ReadFrameSourceSettings().RecordingPath(), "/data/run");
}

namespace {
// A source passed through, counting how often it was opened and closed.
class CountingSource final : public FrameSource {
public:
    explicit CountingSource(std::unique_ptr<FrameSource> inner) : m_inner(std::move(inner)) {}
    Result Open() override {
        ++opens;
        return m_inner->Open();
    }
    void Close() override {
        ++closes;
        m_inner->Close();
    }
    Read Next(SourceFrame& frame, int timeoutMs) override {
        return m_inner->Next(frame, timeoutMs);
    }
    Read Snapshot(SourceFrame& frame, int timeoutMs, std::uint32_t& frameEnd) override {
        return m_inner->Snapshot(frame, timeoutMs, frameEnd);
    }
    std::string Error() const override { return m_inner->Error(); }
    BorescopeScene* Scene() override { return m_inner->Scene(); }

    std::atomic<int> opens{0}, closes{0};

private:
    std::unique_ptr<FrameSource> m_inner;
};

bool IsRecorded(const Pixels& frame) {
    for (int i = 0; i < 5; ++i)
        if (frame == BottomUp(Pattern(i)))
            return true;
    return false;
}
} // namespace

// The source of a running card changes between two pictures: the grab thread goes on, the
// next pictures are the new source's, and the previous source is closed.
TEST_F(VideoTest, ARunningCardChangesOverToANewSource) {
    const std::string folder = WriteRecording(TestScratchDir() + "/rec", {100, 133, 167, 200, 233});
    for (int type : {MrtCardType, VceCardType, VceProCardType}) {
        SCOPED_TRACE(VidCardTypeText(type).toStdString());
        auto scene = std::make_shared<CountingSource>(MakeFrameSource({}, {}));
        auto recording = std::make_shared<CountingSource>(MakeFrameSource(RecordingSource(folder)));
        ScopedVirtualClock ticks;
        auto card = CreateVidCard(type, scene);
        ASSERT_NO_FATAL_FAILURE(ReadyToGrab(*card));
        EXPECT_EQ(scene->opens, 1);
        PixelCollector collector;
        auto thread = StartGrabThread(card.get(), nullptr, {});
        thread->PostTracking(true, &collector);
        ASSERT_TRUE(WaitFor([&] { return collector.Frames().size() >= 2; }));
        EXPECT_FALSE(IsRecorded(collector.Frames()[0]));

        card->ConnectSource(recording);
        EXPECT_EQ(scene->closes, scene->opens.load());
        EXPECT_EQ(recording->opens, 1);
        const std::size_t before = collector.Frames().size();
        ASSERT_TRUE(WaitFor([&] { return collector.Frames().size() >= before + 4; }));
        const std::vector<Pixels> frames = collector.Frames();
        // At most the picture being taken while the source changed is the scene's.
        for (std::size_t i = before + 1; i < frames.size(); ++i)
            EXPECT_TRUE(IsRecorded(frames[i])) << "frame " << i;
        StopVideo(thread, card.get(), true);
        EXPECT_EQ(recording->closes, recording->opens.load());
    }
}

// The synthetic scene as a source of its own: frames at the video pace, and without a
// signal no frame and a reason.
TEST_F(VideoTest, TheSceneAsASource) {
    ScopedVirtualClock ticks;
    SceneSettings settings;
    settings.seed = 5;
    SceneSource scene(settings);
    std::string error;
    ASSERT_TRUE(Succeeded(scene.Open(), error));
    ASSERT_TRUE(scene.Scene());
    SourceFrame first, second;
    ASSERT_EQ(scene.Next(first, 1000), FrameRead::Frame);
    ASSERT_EQ(scene.Next(second, 1000), FrameRead::Frame);
    EXPECT_EQ(first.pixels.size(), std::size_t(320 * 240));
    EXPECT_GE(second.stampMs - first.stampMs, 33u);
    EXPECT_LE(second.stampMs - first.stampMs, 34u);
    EXPECT_NE(first.pixels, second.pixels); // the particles drift
    // A grey picture: the three channels alike.
    for (std::uint16_t p : {first.pixels[0], first.pixels[12345]})
        EXPECT_TRUE(((p >> 10) & 31) == (p & 31) && ((p >> 5) & 31) == (p & 31)) << p;
    // Too short a wait for the next frame: a time-out, not a frame early.
    EXPECT_EQ(scene.Next(second, 1), FrameRead::Timeout);
    scene.Close();
    EXPECT_FALSE(scene.Scene());

    settings.signalPresent = false;
    SceneSource dark(settings);
    ASSERT_TRUE(Succeeded(dark.Open(), error));
    EXPECT_EQ(dark.Next(first, 1000), FrameRead::Lost);
    EXPECT_NE(dark.Error().find("no signal"), std::string::npos) << dark.Error();
}
