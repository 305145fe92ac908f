#include "run/TrackingRun.h"

#include "video/VidCard.h"

#include "RunTestSupport.h"
#include "ScriptedPrompts.h"

#include <QFile>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

using namespace runtest;

void PrintTo(const RunNotice& n, std::ostream* os) {
    *os << (n.kind == RunNotice::Kind::Error ? "error " : "message ") << '"' << n.text.toStdString()
        << '"';
}

namespace {

// What a fake card answers, and the calls the user-interface thread made on it.
struct CardScript {
    bool initialize = true;
    bool prepare = true;
    bool settingsAvailable = true;
    bool signal = true;
    std::vector<std::string> calls;
};

// A card whose answers the test sets. It delivers blank 16-bit frames about every 20 ms.
class FakeCard final : public CVidCard {
public:
    explicit FakeCard(CardScript& script) : m_script(script) {}
    bool SettingsAvailable() override {
        return Call("SettingsAvailable", m_script.settingsAvailable);
    }
    bool DetectSignal() override { return Call("DetectSignal", m_script.signal); }
    void Close() override { Call("Close"); }
    bool SetPalette(IDeviceContext*) override { return Call("SetPalette"); }
    void ReportError() override {
        Call("ReportError");
        ShowError(QStringLiteral("fake card error"));
    }
    bool Prepare() override { return Call("Prepare", m_script.prepare); }
    void ReadIniFile() override { Call("ReadIniFile"); }
    bool Initialize() override { return Call("Initialize", m_script.initialize); }
    // On the grab thread: not recorded.
    bool Snap() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    bool ReadoutFrame(FrameHandle& frame) override {
        frame = MakeFrame();
        return frame != nullptr;
    }

private:
    bool Call(const char* name, bool result = true) {
        m_script.calls.emplace_back(name);
        return result;
    }
    CardScript& m_script;
};

class FakeHost final : public ITrackingHost {
public:
    bool mayUseVideo = true;
    bool compassReady = true;
    int compassProblems = 0;
    CVarnelDoc* holder = nullptr;
    int waits = 0; // BeginWait minus EndWait

    bool MayUseVideo(CVarnelDoc*) override { return mayUseVideo; }
    void SetCardHolder(CVarnelDoc* document) override { holder = document; }
    bool CompassReady() override { return compassReady; }
    void CompassProblem() override { ++compassProblems; }
    void BeginWait() override { ++waits; }
    void EndWait() override { --waits; }
};

class NullContext final : public IDeviceContext {
public:
    int BitsPerPixel() const override { return 32; }
    bool StretchPicture(std::span<const std::uint32_t>, int, int, int, int, int, int) override {
        return true;
    }
};

class FakeWindow final : public IPreviewWindow {
public:
    bool hasContext = true;
    IDeviceContext* GetDC() override { return hasContext ? &m_dc : nullptr; }
    void ReleaseDC(IDeviceContext*) override {}

private:
    NullContext m_dc;
};

// A run on a document with a fake card (type 7), host and window.
struct Rig {
    Rig() : run(&fx.doc, &host) {
        run.SetCardFactory([this](int type) -> std::unique_ptr<CVidCard> {
            ++cardsMade;
            if (type != 7)
                return nullptr;
            return std::make_unique<FakeCard>(script);
        });
        run.SetCardType(7);
        run.SetPreviewWindow(&window, {18, 264, 342, 508});
        QObject::connect(&run, &TrackingRun::notice,
                         [this](const RunNotice& n) { notices.push_back(n); });
    }

    DocFixture fx;
    FakeHost host;
    FakeWindow window;
    CardScript script;
    int cardsMade = 0;
    std::vector<RunNotice> notices; // what the run gave its owner to show
    TrackingRun run;
};

class TrackingRunTest : public ::testing::Test {
protected:
    Rig rig;
    DocFixture& fx = rig.fx;
    FakeHost& host = rig.host;
    CardScript& script = rig.script;
    int& cardsMade = rig.cardsMade;
    std::vector<RunNotice>& notices = rig.notices;
    TrackingRun& run = rig.run;
};

using Calls = std::vector<std::string>;
using Notices = std::vector<RunNotice>;
constexpr auto kMessage = RunNotice::Kind::Message;
constexpr auto kError = RunNotice::Kind::Error;

} // namespace

// Each way the start of tracking can end short of a clean start: the run's notice or the
// card's own error report, what was called on the card, and whether video and tracking run.
TEST_F(TrackingRunTest, StartOfVideoOutcomes) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        Notices notices = {};
        bool cardReports = false; // the card's ReportError shows its box
        Calls calls = {};
        bool holder = false;
        bool videoRunning = false;
        bool tracking = false;
        int compassProblems = 0;
        int cardsMade = 1;
    };
    const Calls started = {"Initialize", "ReadIniFile",       "Prepare",
                           "SetPalette", "SettingsAvailable", "DetectSignal"};
    const Case cases[] = {
        {.name = "unknown card type",
         .arrange = [](Rig& t) { t.run.SetCardType(3); },
         .notices = {{kMessage, QString::fromLatin1(kInvalidVidCardText)}}},
        {.name = "another document holds the card",
         .arrange = [](Rig& t) { t.host.mayUseVideo = false; },
         .cardsMade = 0},
        {.name = "the compass is not ready: the card is not even made",
         .arrange = [](Rig& t) { t.host.compassReady = false; },
         .compassProblems = 1,
         .cardsMade = 0},
        {.name = "Initialize fails",
         .arrange = [](Rig& t) { t.script.initialize = false; },
         .cardReports = true,
         .calls = {"Initialize", "ReportError"}},
        {.name = "Prepare fails",
         .arrange = [](Rig& t) { t.script.prepare = false; },
         .cardReports = true,
         .calls = {"Initialize", "ReadIniFile", "Prepare", "ReportError"},
         .holder = true},
        {.name = "no device context",
         .arrange = [](Rig& t) { t.window.hasContext = false; },
         .notices = {{kError, QStringLiteral("No Device Context Available !")}},
         .calls = {"Initialize", "ReadIniFile", "Prepare"},
         .holder = true},
        {.name = "no video signal: video runs, tracking stays off",
         .arrange = [](Rig& t) { t.script.signal = false; },
         .notices = {{kMessage, QStringLiteral("No Video Signal Detected !")}},
         .calls = started,
         .holder = true,
         .videoRunning = true},
        {.name = "card settings missing: reported, and tracking runs",
         .arrange = [](Rig& t) { t.script.settingsAvailable = false; },
         .notices = {{kError, QStringLiteral("VCE Capture Card Registry Data Not Available\n"
                                             "Use Video Configuration (F5)\nClick 'Auto Crop'\n"
                                             "Click 'Close'\nSave Video Configuration (F6)")}},
         .calls = started,
         .holder = true,
         .videoRunning = true,
         .tracking = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPrompts().Clear();
        auto t = std::make_unique<Rig>();
        c.arrange(*t);
        if (c.cardReports)
            TestPrompts().Answer(PromptAnswer::Ok);
        t->run.ToggleTracking();

        EXPECT_EQ(t->notices, c.notices);
        const auto shown = TestPrompts().Shown();
        if (!c.cardReports) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, QStringLiteral("fake card error"));
            EXPECT_EQ(shown[0].icon, PromptIcon::Error);
        }
        EXPECT_EQ(t->script.calls, c.calls);
        EXPECT_EQ(t->host.holder != nullptr, c.holder);
        EXPECT_EQ(t->host.compassProblems, c.compassProblems);
        EXPECT_EQ(t->cardsMade, c.cardsMade);
        EXPECT_EQ(t->host.waits, 0);
        EXPECT_EQ(t->run.IsVideoRunning(), c.videoRunning);
        EXPECT_EQ(t->run.IsTrackingActive(), c.tracking);
        EXPECT_EQ(t->run.GrabThread() != nullptr, c.videoRunning);
        EXPECT_EQ(t->fx.views.Count(DocHint::TrackingOn), c.tracking ? 1 : 0);
    }
}

// The pairing's failures reach the owner as notices of the run.
// Video started for the Video Configuration (F5, F6) does not send the user to it.
TEST_F(TrackingRunTest, VideoForTheConfigurationDoesNotPointToIt) {
    for (const bool forConfiguration : {false, true}) {
        Rig t;
        t.script.settingsAvailable = false;
        EXPECT_TRUE(t.run.StartVideo(forConfiguration));
        EXPECT_EQ(t.notices.size(), forConfiguration ? 0u : 1u) << forConfiguration;
        t.run.Shutdown();
    }
}

TEST_F(TrackingRunTest, PairingFailuresBecomeNotices) {
    run.Pairing().Begin();
    run.Pairing().OnFrame(nullptr, 0);
    EXPECT_EQ(notices, (Notices{{kMessage, QStringLiteral("Unable To Lock Memory !")}}));
}

// A card that another thread keeps locked beyond the signal test's two seconds: tracking
// stays off as without a signal, and the signal is never asked for inside someone's lock.
TEST_F(TrackingRunTest, BusyCardLeavesTrackingOff) {
    run.TogglePreview();
    ASSERT_NE(run.Card(), nullptr);
    std::atomic<bool> locked{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(run.Card()->Lock(CVidCard::kInfinite));
        locked = true;
        while (!release)
            std::this_thread::yield();
        run.Card()->Unlock();
    });
    while (!locked)
        std::this_thread::yield();
    run.ToggleTracking();
    release = true;
    holder.join();
    EXPECT_EQ(notices, (Notices{{kMessage, QStringLiteral("No Video Signal Detected !")}}));
    EXPECT_FALSE(run.IsTrackingActive());
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "DetectSignal"), 0);
}

// A failed start leaves the card in place; the next switch-on runs the whole sequence again.
TEST_F(TrackingRunTest, FailedStartIsRetriedFromInitialize) {
    script.initialize = false;
    TestPrompts().Answer(PromptAnswer::Ok);
    run.ToggleTracking();
    script.initialize = true;
    run.ToggleTracking();
    EXPECT_TRUE(run.IsTrackingActive());
    EXPECT_EQ(cardsMade, 1);
    EXPECT_EQ(script.calls, (Calls{"Initialize", "ReportError", "Initialize", "ReadIniFile",
                                   "Prepare", "SetPalette", "SettingsAvailable", "DetectSignal"}));
}

// Preview and tracking share one start of video; frames reach the document while tracking;
// shutdown ends the grab thread and closes the card once.
TEST_F(TrackingRunTest, TrackingOnAndOffAndShutdown) {
    run.TogglePreview();
    EXPECT_TRUE(run.IsPreviewActive());
    EXPECT_TRUE(fx.doc.IsMeasuring());
    run.ToggleTracking();
    ASSERT_TRUE(run.IsTrackingActive());
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "Initialize"), 1);
    EXPECT_EQ(host.holder, &fx.doc);
    EXPECT_EQ(fx.views.hints, (std::vector<Hint>{DocHint::PreviewOn, DocHint::TrackingOn}));

    // Blank frames: nothing moves, and with no filter every result is logged.
    ASSERT_TRUE(ProcessUntil([&] { return fx.views.points.size() >= 2; }));

    run.ToggleTracking();
    EXPECT_FALSE(run.IsTrackingActive());
    EXPECT_EQ(fx.views.Count(DocHint::TrackingOff), 1);
    EXPECT_TRUE(fx.doc.IsMeasuring()); // still previewing
    run.TogglePreview();
    EXPECT_EQ(fx.views.Count(DocHint::PreviewOff), 1);
    EXPECT_FALSE(fx.doc.IsMeasuring());
    EXPECT_TRUE(run.IsVideoRunning()); // video stays until the view goes

    run.Shutdown();
    run.Shutdown();
    EXPECT_FALSE(run.IsVideoRunning());
    EXPECT_EQ(run.Card(), nullptr);
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "Close"), 1);
    // Whatever was still in flight is freed; a result that was logged is in the file.
    QCoreApplication::processEvents();
    EXPECT_EQ(fx.Records().size(), fx.views.points.size());
}

// A run whose video never started does not close a card.
TEST_F(TrackingRunTest, ShutdownWithoutVideoClosesNothing) {
    host.compassReady = false;
    run.ToggleTracking();
    run.Shutdown();
    EXPECT_TRUE(script.calls.empty());
}

// The parameters as the view hands them out: the pairing keeps the view's, the document
// takes the logging filter, interval and colours.
TEST_F(TrackingRunTest, ParametersGoToThePairingAndTheDocument) {
    TrackingParameters p;
    p.FrameDelay = 250;
    p.MinMatches = 3;
    p.MaxVelocity = 40;
    p.LogDelay = 10;
    p.AlphaColor = 1;
    p.BetaColor = 2;
    p.Save();
    TrackingParameters loaded; // as the view reads them for its run
    loaded.Load();
    run.ApplyParameters(loaded);
    EXPECT_EQ(run.Pairing().FrameDelay(), 250);
    EXPECT_EQ(fx.doc.AlphaColor(), 1u);
    EXPECT_EQ(fx.doc.BetaColor(), 2u);
    MeasurementResult r;
    r.matchCount = 3;
    r.velocity = 40.0;
    EXPECT_EQ(fx.doc.AppendMeasurement(r), 1);
    EXPECT_EQ(fx.doc.AppendMeasurement(r), 0); // within the 10 s interval
    fx.now += 20;
    r.matchCount = 2;
    EXPECT_EQ(fx.doc.AppendMeasurement(r), 0);
}

// A document file that cannot be written during a run: told once, the run goes on, and every
// point reaches the file, in order, once it can be written again.
TEST_F(TrackingRunTest, UnwritableFileIsReportedAndPointsAreKept) {
    fx.doc.SetWriteRetryInterval(50);
    TestPrompts().AcceptAllOkMessages();
    const QString away = fx.path + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(fx.path, away));
    run.ToggleTracking();
    ASSERT_TRUE(
        ProcessUntil([&] { return fx.doc.Unshown() >= 2 && !TestPrompts().Messages().isEmpty(); }));
    // Logged but not written: not shown.
    EXPECT_TRUE(fx.views.points.empty());
    ASSERT_TRUE(QFile::rename(away, fx.path));
    ASSERT_TRUE(ProcessUntil([&] { return fx.views.points.size() >= 2; }));
    run.ToggleTracking();
    ProcessUntil([&] { return !run.Pairing().IsCalculating(); });
    run.Shutdown();
    ASSERT_TRUE(fx.doc.WaitUntilShown(std::chrono::seconds(10)));

    const QStringList messages = TestPrompts().Messages();
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("The data points are kept")));
    const std::vector<CDataPoint> records = fx.Records();
    ASSERT_EQ(records.size(), fx.views.points.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(records[i].SameRecord(fx.views.points[i])) << i;
}
