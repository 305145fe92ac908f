// The grab threads: the grab loop's flags, failing snaps, the VCE-PRO stream's start and stop
// rules and error callbacks, and the order of shut-down (checked under the sanitizers).
#include "framework/Logger.h"
#include "framework/Profile.h"
#include "video/MrtCard.h"
#include "video/ProPreviewThread.h"
#include "video/VceProCard.h"
#include "video/VideoStart.h"

#include "VideoTestSupport.h"
#include "VirtualClock.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// A card that snaps at once and reads out tracking frames; snaps can be made to fail.
class CFakeCard final : public CVidCard {
public:
    bool Snap() override {
        ++snaps;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return !failSnaps;
    }
    bool ReadoutFrame(FrameHandle& frame) override {
        ++readouts;
        frame = VidFrame::FromPackedDib(PackedDib::Make(320, 240, 16, 0));
        return true;
    }
    bool DrawFrame(IDeviceContext* dc, const VidFrame&, const VidRect& rect) override {
        ++draws;
        lastRect = rect;
        return dc != nullptr;
    }
    std::atomic<int> snaps{0}, readouts{0}, draws{0};
    std::atomic<bool> failSnaps{false};
    VidRect lastRect;
};

// The preview rectangle a view hands to its grab thread, in the view's client coordinates.
constexpr VidRect kPreviewRect{18, 264, 342, 508};

class CCollector final : public IFrameReceiver {
public:
    void PostFrame(FrameHandle frame, std::uint32_t stamp) override {
        std::lock_guard guard(m_lock);
        EXPECT_TRUE(frame && frame->IsTrackingFormat());
        m_stamps.push_back(stamp);
    }
    int Count() const {
        std::lock_guard guard(m_lock);
        return static_cast<int>(m_stamps.size());
    }
    std::vector<std::uint32_t> Stamps() const {
        std::lock_guard guard(m_lock);
        return m_stamps;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::uint32_t> m_stamps;
};

class CNullDC final : public IDeviceContext {
public:
    int BitsPerPixel() const override { return 32; }
    bool StretchPicture(std::span<const std::uint32_t>, int, int, int, int, int, int) override {
        ++draws;
        return true;
    }
    std::atomic<int> draws{0};
};

class CWindow final : public IPreviewWindow {
public:
    IDeviceContext* GetDC() override { return available ? &dc : nullptr; }
    void ReleaseDC(IDeviceContext*) override { ++released; }
    CNullDC dc;
    std::atomic<bool> available{true};
    std::atomic<int> released{0};
};
} // namespace

TEST_F(VideoTest, GrabLoopFollowsItsTwoFlags) {
    struct Case {
        bool tracking, preview;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tracking " << c.tracking << " preview " << c.preview);
        CFakeCard card;
        CWindow window;
        CCollector frames;
        // Both flags are waiting when the thread starts, so every frame sees both.
        std::unique_ptr<CPreviewThread> thread =
            std::make_unique<CPreviewThread>(&card, &window, kPreviewRect);
        thread->PostTracking(c.tracking, &frames);
        thread->PostPreview(c.preview);
        thread->Start();
        if (c.tracking || c.preview) {
            EXPECT_TRUE(WaitFor([&] { return card.readouts >= 5; }));
        } else {
            // Idle: it waits for a message and grabs nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        StopVideo(thread, &card, false);
        const int readouts = card.readouts;
        EXPECT_EQ(card.draws, c.preview ? readouts : 0);
        EXPECT_EQ(window.released, card.draws);
        EXPECT_EQ(frames.Count(), c.tracking ? readouts : 0);
        if (!c.tracking && !c.preview) {
            EXPECT_EQ(card.snaps, 0);
        }
        if (c.preview) {
            EXPECT_EQ(card.lastRect.left, 18);
            EXPECT_EQ(card.lastRect.bottom, 508);
        }
    }
}

TEST_F(VideoTest, GrabLoopGoesIdleAndComesBack) {
    CFakeCard card;
    CCollector frames;
    auto thread = StartGrabThread(&card, nullptr, kPreviewRect);
    thread->PostTracking(true, &frames);
    ASSERT_TRUE(WaitFor([&] { return frames.Count() >= 3; }));
    thread->PostTracking(false, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !thread->Tracking(); }));
    const int snaps = card.snaps;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_LE(card.snaps, snaps + 1); // at most the snap under way when the message came
    const int posted = frames.Count();
    thread->PostTracking(true, &frames);
    EXPECT_TRUE(WaitFor([&] { return frames.Count() >= posted + 3; }));
    StopVideo(thread, &card, false);
}

TEST_F(VideoTest, FailingSnapsPassNothingOnAndKeepTrying) {
    CFakeCard card;
    card.failSnaps = true;
    CWindow window;
    CCollector frames;
    auto thread = StartGrabThread(&card, &window, kPreviewRect);
    thread->PostTracking(true, &frames);
    thread->PostPreview(true);
    EXPECT_TRUE(WaitFor([&] { return card.snaps >= 4; }));
    EXPECT_EQ(card.readouts, 0);
    EXPECT_EQ(card.draws, 0);
    EXPECT_EQ(frames.Count(), 0);
    card.failSnaps = false; // the card recovers: frames flow again
    EXPECT_TRUE(WaitFor([&] { return frames.Count() >= 2; }));
    // Without a device context the frame is not drawn, and still passed on.
    window.available = false;
    const int draws = card.draws, posted = frames.Count();
    EXPECT_TRUE(WaitFor([&] { return frames.Count() >= posted + 3; }));
    EXPECT_LE(card.draws, draws + 1);
    StopVideo(thread, &card, false);
}

// On a virtual clock a card's pace shows exactly, however busy the machine: each frame is one
// video frame (33 or 34 ms) after the one before. A snapping card's first frame is stamped
// when its snap begins, between two frame boundaries, so only that first gap may be shorter.
TEST_F(VideoTest, EveryCardDeliversFramesOneVideoFrameApart) {
    for (int type : {MrtCardType, VceCardType, VceProCardType}) {
        SCOPED_TRACE(VidCardTypeText(type).toStdString());
        std::vector<std::uint32_t> stamps;
        CWindow window;
        {
            ScopedVirtualClock ticks;
            auto card = CreateVidCard(type, {});
            ASSERT_TRUE(card->Initialize());
            TestPrompts().AcceptAllOkMessages();
            card->ReadIniFile();
            if (!card->DeliversTrackingFormat()) { // the MRT card's first settings
                ASSERT_TRUE(card->Configure(nullptr, nullptr));
            }
            ASSERT_TRUE(card->Prepare());
            CCollector frames;
            auto thread = StartGrabThread(card.get(), &window, kPreviewRect);
            thread->PostTracking(true, &frames);
            thread->PostPreview(true);
            ASSERT_TRUE(WaitFor([&] { return frames.Count() >= 12; }));
            StopVideo(thread, card.get(), true);
            stamps = frames.Stamps();
            // The card is closed: a snap now fails instead of touching a closed library.
            EXPECT_FALSE(card->Snap());
        }
        ASSERT_GE(stamps.size(), 12u);
        EXPECT_GE(stamps[1] - stamps[0], 1u);
        EXPECT_LE(stamps[1] - stamps[0], 34u);
        for (std::size_t i = 2; i < stamps.size(); ++i) {
            const std::uint32_t gap = stamps[i] - stamps[i - 1];
            EXPECT_TRUE(gap == 33 || gap == 34) << "frame " << i << ": " << gap << " ms";
        }
        EXPECT_GT(window.dc.draws, 0);
    }
}

// ---- VCE-PRO stream -----------------------------------------------------------------

namespace {
struct ProRig {
    CVceProCard card;
    CWindow window;
    CCollector frames;
    std::unique_ptr<CPreviewThread> thread;

    CProPreviewThread& Pro() { return static_cast<CProPreviewThread&>(*thread); }
    bool Streaming() { return VCEANCB_SimState(card.Handle()).streaming; }
};
} // namespace

TEST_F(VideoTest, StreamStartsWithTheThreadAndFollowsTheFlags) {
    ProRig rig;
    ASSERT_TRUE(rig.card.Initialize());
    rig.thread = StartGrabThread(&rig.card, &rig.window, kPreviewRect);
    ASSERT_TRUE(WaitFor([&] { return rig.Pro().StreamRunning() && rig.Streaming(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(rig.frames.Count(), 0); // both flags off: images are not taken
    EXPECT_EQ(rig.window.dc.draws, 0);

    rig.thread->PostTracking(true, &rig.frames);
    EXPECT_TRUE(WaitFor([&] { return rig.frames.Count() >= 3; }));
    EXPECT_EQ(rig.window.dc.draws, 0);
    rig.thread->PostPreview(true);
    EXPECT_TRUE(WaitFor([&] { return rig.window.dc.draws >= 3; }));
    rig.thread->PostTracking(false, nullptr);
    EXPECT_TRUE(rig.Streaming()); // preview still on
    rig.thread->PostPreview(false);
    EXPECT_TRUE(WaitFor([&] { return !rig.Pro().StreamRunning() && !rig.Streaming(); }));
    rig.thread->PostPreview(true);
    EXPECT_TRUE(WaitFor([&] { return rig.Pro().StreamRunning() && rig.Streaming(); }));

    StopVideo(rig.thread, &rig.card, true);
    EXPECT_EQ(VCEANCB_SimOpenDevices(), 0);
}

TEST_F(VideoTest, FailedStreamStartAndStop) {
    ProRig rig;
    ASSERT_TRUE(rig.card.Initialize());
    // The thread's own start of the stream fails, and so does the retry when preview comes on.
    SimFaults::Arm("VCEANCB_StartStream", 6, 2);
    rig.thread = StartGrabThread(&rig.card, &rig.window, kPreviewRect);
    rig.thread->PostPreview(true);
    ASSERT_TRUE(WaitFor([&] { return SimFaults::Pending("VCEANCB_StartStream") == 0; }));
    EXPECT_FALSE(rig.Pro().StreamRunning());
    EXPECT_FALSE(rig.Streaming());
    rig.thread->PostTracking(true, &rig.frames); // a flag changes: the start is tried again
    ASSERT_TRUE(WaitFor([&] { return rig.Pro().StreamRunning(); }));
    EXPECT_TRUE(WaitFor([&] { return rig.frames.Count() >= 2; }));

    SimFaults::Arm("VCEANCB_StopStream", 9);
    rig.thread->PostTracking(false, nullptr);
    rig.thread->PostPreview(false);
    ASSERT_TRUE(WaitFor([&] { return SimFaults::Pending("VCEANCB_StopStream") == 0; }));
    EXPECT_TRUE(rig.Pro().StreamRunning()); // a failed stop leaves it marked running
    EXPECT_TRUE(rig.Streaming());
    // The next change with a flag on finds it running and starts nothing new.
    rig.thread->PostPreview(true);
    ASSERT_TRUE(WaitFor([&] { return rig.window.dc.draws >= 2; }));
    StopVideo(rig.thread, &rig.card, true);
}

TEST_F(VideoTest, StreamErrorsProduceNoFrames) {
    ProRig rig;
    ASSERT_TRUE(rig.card.Initialize());
    SimFaults::ArmAlways("VCEANCB_StreamError", VCEANCB_TIMEOUT);
    rig.thread = StartGrabThread(&rig.card, &rig.window, kPreviewRect);
    rig.thread->PostTracking(true, &rig.frames);
    rig.thread->PostPreview(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.frames.Count(), 0);
    EXPECT_EQ(rig.window.dc.draws, 0);
    SimFaults::Clear();
    EXPECT_TRUE(WaitFor([&] { return rig.frames.Count() >= 2; }));
    // A read-out that fails, or an image that cannot be converted, drops that image only;
    // the library gets every image it handed out back.
    SimFaults::Arm("VCEANCB_ReadoutStream", 7, 3);
    SimFaults::Arm("VCEANCB_DamagedImage", 1, 3);
    const int count = rig.frames.Count();
    EXPECT_TRUE(WaitFor([&] { return rig.frames.Count() >= count + 5; }));
    EXPECT_EQ(SimFaults::Take("VCEANCB_DamagedImage"), 0); // all three were met
    rig.thread->PostTracking(false, nullptr);
    rig.thread->PostPreview(false);
    ASSERT_TRUE(WaitFor([&] { return !rig.Pro().StreamRunning(); }));
    EXPECT_EQ(VCEANCB_SimState(rig.card.Handle()).imagesOut, 0);
    StopVideo(rig.thread, &rig.card, true);
}

TEST_F(VideoTest, StreamFramesAreConvertedAndReleased) {
    CLogger::Shutdown();
    Profile::WriteString("LOGGER", "FILENAME", QDir(TestScratchDir()).filePath("video.log"));
    Profile::WriteInt("LOGGER", "LEVEL", 0);
    {
        ProRig rig;
        ASSERT_TRUE(rig.card.Initialize());
        rig.thread = StartGrabThread(&rig.card, &rig.window, kPreviewRect);
        rig.thread->PostTracking(true, &rig.frames);
        ASSERT_TRUE(WaitFor([&] { return rig.frames.Count() >= 3; }));
        rig.thread->PostTracking(false, nullptr);
        rig.thread->PostPreview(true);
        ASSERT_TRUE(WaitFor([&] { return rig.window.dc.draws >= 2; }));
        StopVideo(rig.thread, &rig.card, true);
        const auto stamps = rig.frames.Stamps();
        for (std::size_t i = 1; i < stamps.size(); ++i)
            EXPECT_LT(stamps[i - 1], stamps[i]);
    }
    CLogger::Shutdown();
    const QString log = ReadText(QDir(TestScratchDir()).filePath("video.log"));
    const char* inOrder[] = {"CVceProCard",
                             "Starting Video Stream",
                             "GrabFrame_CallBack..Getting Thread",
                             "OnImageReady...Start",
                             "OnImageReady...ReadoutDIB",
                             "OnImageReady...ConvertImage",
                             "OnImageReady...ReleaseDIB",
                             "OnImageReady...GlobalLock BITMAPINFOHEADER",
                             "OnImageReady...End"};
    qsizetype at = 0;
    for (const char* line : inOrder) {
        at = log.indexOf(QString::fromLatin1(line), at);
        EXPECT_GE(at, 0) << line;
        at = std::max<qsizetype>(at, 0);
    }
    EXPECT_TRUE(log.contains("OnImageReady...DrawDIB"));
    EXPECT_TRUE(log.contains("OnImageReady...GlobalFree hDIB"));
    EXPECT_TRUE(log.contains("[GLOBAL:"));
}

// Video started and ended again and again, with the stream's callbacks busy: under the
// sanitizers any use of the card or the thread object after its end shows here.
TEST_F(VideoTest, ShutDownLeavesNothingRunning) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        auto card = CreateVidCard(round % 2 ? VceProCardType : MrtCardType, {});
        ASSERT_TRUE(card->Initialize());
        TestPrompts().AcceptAllOkMessages();
        card->ReadIniFile();
        ASSERT_TRUE(card->Configure(nullptr, nullptr)); // the MRT card's tracking settings
        ASSERT_TRUE(card->Prepare());
        CCollector frames;
        CWindow window;
        auto thread = StartGrabThread(card.get(), &window, kPreviewRect);
        thread->PostTracking(true, &frames);
        thread->PostPreview(true);
        ASSERT_TRUE(WaitFor([&] { return frames.Count() >= 2; }));
        StopVideo(thread, card.get(), true);
        EXPECT_FALSE(thread);
        const int count = frames.Count();
        card.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        EXPECT_EQ(frames.Count(), count); // nothing arrives after the end
    }
    EXPECT_EQ(VCEANCB_SimOpenDevices(), 0);
}

// While the user-interface thread holds the card's lock (a modal configuration dialog), the
// grab thread waits and no frames come; they resume when the lock is released.
TEST_F(VideoTest, ConfigurationLockHoldsTheGrabLoop) {
    CFakeCard card;
    CCollector frames;
    auto thread = StartGrabThread(&card, nullptr, kPreviewRect);
    thread->PostTracking(true, &frames);
    ASSERT_TRUE(WaitFor([&] { return frames.Count() >= 2; }));
    card.Lock(2000);
    const int snaps = card.snaps;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(card.snaps, snaps + 1); // the one that held the lock when it was asked for
    const int held = card.snaps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(card.snaps, held);
    card.Unlock();
    const int posted = frames.Count();
    EXPECT_TRUE(WaitFor([&] { return frames.Count() >= posted + 3; }));
    StopVideo(thread, &card, false);
}
