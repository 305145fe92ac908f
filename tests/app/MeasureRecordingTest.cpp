// File > "Measure Recording...": a recording measured again into a new well in the window,
// offscreen, with the progress dialog, through the scripted prompt service.
#include "app/ChildFrame.h"
#include "app/Demo.h"
#include "app/MainFrame.h"
#include "app/OstraneApp.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Profile.h"
#include "run/MeasureRecordingDlg.h"
#include "run/RecordingMeasure.h"
#include "run/RunRecorder.h"
#include "run/TrackView.h"
#include "video/VidCard.h"

#include "ProcessUntil.h"
#include "RecordingFixture.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Counts the well's records with a full scan (true); the tests compare this count with the
// summary's Data Points and with a run made without the window.
std::int64_t RecordCount(const QString& path) {
    return VnlFile::Scan(path, true).records;
}

// Reads the whole file, or gives an empty array when it cannot be opened, so a missing file
// compares as empty instead of stopping the test here.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds an app whose measuring service runs the real progress dialog. It keeps a pointer to each
// running dialog in dialogs, so a test can drive it mid-run. After Run returns, it copies the
// dialog's last status text and bar value, so a test can check how the run ended.
class MeasureRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The card type and profile values are written before the app is built at the end of
        // SetUp, so it starts with them.
        StoreVidCardType(VceCardType);
        Profile::WriteInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 0);
        // Every pair logged: the counts compare runs, not the filter.
        Profile::WriteInt(QStringLiteral("Tracking"), QStringLiteral("LogDelay"), 0);
        services.prepareRun = &Demo::PrepareRun; // no box about the card's unsaved settings
        // A 150-frame recording of a flow of 150 um/s towards 200 degrees with 80 particles; the
        // first test checks the well's summary against these numbers.
        recording = Scratch(QStringLiteral("rec"));
        SceneSettings scene;
        scene.flowSpeed = 150.0;
        scene.flowDirection = 200.0;
        scene.particles = 80;
        ASSERT_TRUE(recordingtest::MakeRecording(recording, 150, scene));
        // The dialog lives on this lambda's stack, so its pointer stays in dialogs only while Run
        // goes on. The pop after Run keeps the cancel test's poll from reaching a destroyed
        // dialog. Its text and bar value are copied out before it is destroyed.
        services.measureRecording = [this](RecordingMeasure& measure,
                                           const TrackingParameters& parameters,
                                           const QString& source, const QString& well) {
            MeasureRecordingDlg dialog(source, well);
            dialogs.push_back(&dialog);
            const RecordingMeasure::Outcome outcome = dialog.Run(measure, parameters);
            lastText = dialog.StatusLabel()->text();
            lastBar = dialog.Bar()->value();
            dialogs.pop_back();
            return outcome;
        };
        app = std::make_unique<COstraneApp>(services);
        // A failed start is a fatal failure in SetUp, so gtest skips the test body.
        ASSERT_TRUE(app->InitInstance(false));
    }
    // Destroys the app before the fixture's other members, while the services lambda that captures
    // this still points at live members.
    void TearDown() override { app.reset(); }

    // Every file a test makes lies in the shared scratch folder.
    static QString Scratch(const QString& name) { return QDir(TestScratchDir()).filePath(name); }

    // Runs the command with the recording and the well chosen in the file dialogs.
    void Measure(const QString& chosen, const QString& well) {
        // The answers are queued in the order the command asks: the recording first, then the well
        // to create.
        TestPrompts().AnswerFile(chosen);
        TestPrompts().AnswerFile(well);
        app->MainFrame()->SendCommand(Cmd::MeasureRecording);
    }
    // Paths are compared as QFileInfo, not as raw strings, so the same file written in another
    // form still matches. nullptr means the well was not opened.
    CVarnelDoc* OpenWell(const QString& path) {
        for (const auto& doc : app->Template().Documents())
            if (QFileInfo(doc->GetPathName()) == QFileInfo(path))
                return static_cast<CVarnelDoc*>(doc.get());
        return nullptr;
    }

    AppServices services;
    std::unique_ptr<COstraneApp> app;
    QString recording;
    // Non-owning pointers to the dialogs running right now; empty between commands.
    std::vector<MeasureRecordingDlg*> dialogs;
    QString lastText;
    // Stays -1 when no progress dialog ran.
    int lastBar = -1;
};

TEST_F(MeasureRecordingTest, MeasuresTheWholeRecordingIntoANewWellAndOpensIt) {
    const QString well = Scratch(QStringLiteral("again.vnl"));
    // The index stands for its folder: a file dialog picks files.
    TestPrompts().AcceptAllOkMessages();
    Measure(QDir(recording).filePath(QStringLiteral("index.txt")), well);
    // The run ends with the well's summary: the scene's flow of 150 um/s towards 200 degrees.
    ASSERT_EQ(TestPrompts().Messages().size(), 1)
        << TestPrompts().Messages().join("\n").toStdString();
    const QString summary = TestPrompts().Messages().front();
    // The well path appears with native separators, so the expected text converts it the same way.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("150 frames of the recording were measured "
                                                  "into %1.\n\nSummary of the well:\nData Points: ")
                                       .arg(QDir::toNativeSeparators(well))))
        << summary.toStdString();
    const QRegularExpressionMatch vector =
        QRegularExpression(
            QStringLiteral(
                "\nVelocity Vector: Azimuth ([0-9.]+), Actual Velocity ([0-9.]+) um/sec\n"))
            .match(summary);
    ASSERT_TRUE(vector.hasMatch()) << summary.toStdString();
    // Azimuth within 5 degrees and speed within 15 um/s, a tenth, of the scene's flow.
    EXPECT_NEAR(vector.captured(1).toDouble(), 200.0, 5.0);
    EXPECT_NEAR(vector.captured(2).toDouble(), 150.0, 15.0);
    const QRegularExpressionMatch consistency =
        QRegularExpression(QStringLiteral("\nDirection consistency: resultant length ([0-9.]+), "
                                          "Rayleigh p [0-9.e+-]+$"))
            .match(summary);
    ASSERT_TRUE(consistency.hasMatch()) << summary.toStdString();
    // A resultant length near 1 means the directions nearly all agree, as a uniform flow should
    // give.
    EXPECT_GT(consistency.captured(1).toDouble(), 0.9);
    EXPECT_EQ(lastText.toStdString(), "Frame 150 of 150");
    // 1000 is the full bar; the cancel test takes 100 as a tenth.
    EXPECT_EQ(lastBar, 1000);
    CVarnelDoc* doc = OpenWell(well);
    ASSERT_NE(doc, nullptr);
    // It opens on its graph.
    ASSERT_FALSE(app->FramesOf(doc).empty());
    EXPECT_EQ(app->FramesOf(doc).front()->Mode(), CChildFrame::Graph);
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("again"));
    const std::int64_t records = RecordCount(well);
    EXPECT_GE(records, 5);
    // The summary's Data Points must equal the count scanned from the file.
    EXPECT_TRUE(summary.contains(QStringLiteral("\nData Points: %1\n").arg(records)))
        << summary.toStdString();

    // The same re-analysis as without a window: the same records, byte for byte.
    RecordingMeasure measure;
    QString error;
    ASSERT_TRUE(measure.OpenRecording(recording, error)) << error.toStdString();
    ASSERT_TRUE(measure.CreateWell(Scratch(QStringLiteral("again2.vnl")), error));
    TrackingParameters parameters;
    parameters.Load();
    const RecordingMeasure::Outcome outcome = measure.Run(parameters);
    EXPECT_EQ(outcome.status, RecordingMeasure::Status::Done);
    EXPECT_EQ(outcome.points, records);
    EXPECT_EQ(outcome.frames, 150u);
    // Each file is read whole, and its records are taken as the bytes after that file's own header
    // size, since the two headers may differ in length.
    const QByteArray a = Bytes(well), b = Bytes(Scratch(QStringLiteral("again2.vnl")));
    // The headers differ in the well's name only; the records are the same.
    EXPECT_EQ(a.right(a.size() - VnlFile::Scan(well, false).headerSize),
              b.right(b.size() - VnlFile::Scan(Scratch("again2.vnl"), false).headerSize));
}

TEST_F(MeasureRecordingTest, CancelLeavesAPartialWellOfWholeRecordsAndOpensIt) {
    const QString well = Scratch(QStringLiteral("part.vnl"));
    // Cancel as soon as the bar has moved past a tenth.
    QTimer poll;
    bool clicked = false;
    // A 0 ms timer fires whenever the event loop is idle. The dialog's Run must keep the loop
    // turning, or clicked stays false and the test fails at the check below. clicked also keeps
    // the slot from clicking twice.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clicked && !dialogs.empty() && dialogs.back()->Bar()->value() >= 100) {
            clicked = true;
            dialogs.back()->CancelButton()->click();
        }
    });
    poll.start(0);
    TestPrompts().AcceptAllOkMessages();
    Measure(recording, well);
    // Stopped once the command returns, so it cannot fire into later code.
    poll.stop();
    ASSERT_TRUE(clicked);
    // The summary of what was measured until then, and no word of damage.
    ASSERT_EQ(TestPrompts().Messages().size(), 1)
        << TestPrompts().Messages().join("\n").toStdString();
    EXPECT_TRUE(TestPrompts().Messages().front().startsWith(
        QStringLiteral("Measuring the recording was cancelled after ")))
        << TestPrompts().Messages().front().toStdString();
    EXPECT_TRUE(TestPrompts().Messages().front().contains(
        QStringLiteral("\n\nSummary of the well:\nData Points: %1\n").arg(RecordCount(well))))
        << TestPrompts().Messages().front().toStdString();
    // The bar never filled: the run stopped before the last frame.
    EXPECT_LT(lastBar, 1000);
    // A full scan shows the cancelled well ends on a record boundary, with no unsound records and
    // no damage.
    const DocumentScan scan = VnlFile::Scan(well, true);
    EXPECT_TRUE(scan.result.ok) << scan.result.message.toStdString();
    // Whole records only, fewer than the whole recording gives.
    EXPECT_GT(scan.records, 0);
    EXPECT_EQ(scan.trailingBytes, 0);
    EXPECT_EQ(scan.unsound, 0);
    EXPECT_FALSE(scan.damaged);
    // A whole run of the same recording into another well gives the count the cancelled well must
    // stay below.
    RecordingMeasure whole;
    QString error;
    ASSERT_TRUE(whole.OpenRecording(recording, error));
    ASSERT_TRUE(whole.CreateWell(Scratch(QStringLiteral("whole.vnl")), error));
    TrackingParameters parameters;
    parameters.Load();
    EXPECT_LT(scan.records, whole.Run(parameters).points);
    EXPECT_NE(OpenWell(well), nullptr); // opened without a word about damage
}

TEST_F(MeasureRecordingTest, RefusesRecordingsItCannotReadAndWellsThatExist) {
    // Four recordings the command must refuse: a missing path, a malformed index, 4096 identical
    // bytes under a video name, and a recording whose compass.txt is a FIFO.
    QDir(TestScratchDir()).mkpath(QStringLiteral("broken"));
    QFile index(Scratch(QStringLiteral("broken/index.txt")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("Ostrane recording 1\nStart x\n");
    index.close();
    QFile video(Scratch(QStringLiteral("noise.mp4")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(QByteArray(4096, '\x5a'));
    video.close();
    // A compass record nobody writes into (a FIFO) would hang the window in its open().
    const QString fifoCompass = Scratch(QStringLiteral("fifo compass"));
    ASSERT_TRUE(recordingtest::MakeRecording(fifoCompass, 3));
    // The FIFO takes the place of compass.txt in a 3-frame recording; mkfifo returning 0 shows no
    // file of that name was there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoCompass + QStringLiteral("/compass.txt")), 0644), 0);
    for (const QString& bad : {Scratch(QStringLiteral("missing")), Scratch("broken/index.txt"),
                               Scratch(QStringLiteral("noise.mp4")), fifoCompass}) {
        SCOPED_TRACE(bad.toStdString());
        // Each pass starts with no messages and queues only the recording's answer, since a
        // refused recording is not followed by a question about the well.
        TestPrompts().Clear();
        TestPrompts().AcceptAllOkMessages();
        TestPrompts().AnswerFile(bad);
        app->MainFrame()->SendCommand(Cmd::MeasureRecording);
        ASSERT_EQ(TestPrompts().Messages().size(), 1);
        EXPECT_TRUE(TestPrompts().Messages().front().startsWith(
            QStringLiteral("The recording cannot be measured:\n")))
            << TestPrompts().Messages().front().toStdString();
        // No well is created or opened for a refused recording.
        EXPECT_TRUE(app->Template().Documents().empty());
    }
    // Clear runs at the start of each pass, so the message left is the FIFO case's, the loop's
    // last.
    EXPECT_TRUE(TestPrompts().Messages().front().contains(
        QStringLiteral("compass.txt cannot be read: it is not a regular file but a FIFO")))
        << TestPrompts().Messages().front().toStdString();
    // A well that exists is never written into.
    const QString existing = Scratch(QStringLiteral("kept.vnl"));
    WellHeader header;
    header.wellName = QStringLiteral("KEPT");
    // Made beforehand so the command meets an existing well; its bytes are read before the attempt
    // and compared after it.
    ASSERT_TRUE(VnlFile::Create(existing, header, true).ok);
    const QByteArray before = Bytes(existing);
    TestPrompts().Clear();
    TestPrompts().AcceptAllOkMessages();
    Measure(recording, existing);
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().front().contains(QStringLiteral("already exists")));
    EXPECT_EQ(Bytes(existing), before);
    EXPECT_TRUE(app->Template().Documents().empty());
    // An empty dialogs shows no progress dialog was ever opened.
    EXPECT_TRUE(dialogs.empty());
}

// A frame that cannot be read halfway: the run stops there with a message, and the well keeps
// and shows what was measured before it.
TEST_F(MeasureRecordingTest, AnUnreadableFrameStopsTheRunAndKeepsTheWell) {
    // Frame files sorted by name; the recording has exactly 150 of them.
    const QStringList frames =
        QDir(recording).entryList({QStringLiteral("frame*.bmp")}, QDir::Files, QDir::Name);
    ASSERT_EQ(frames.size(), 150);
    // Cuts each of the last 75 frame files to 100 bytes so they cannot be read, leaving the first
    // half to be measured.
    for (qsizetype i = 75; i < frames.size(); ++i)
        ASSERT_TRUE(QFile::resize(QDir(recording).filePath(frames[i]), 100));
    const QString well = Scratch(QStringLiteral("cut.vnl"));
    TestPrompts().AcceptAllOkMessages();
    Measure(recording, well);
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().front().startsWith(
        QStringLiteral("Measuring the recording stopped: ")))
        << TestPrompts().Messages().front().toStdString();
    const std::int64_t records = RecordCount(well);
    EXPECT_GT(records, 0);
    EXPECT_TRUE(TestPrompts().Messages().front().contains(
        QStringLiteral("\n%1 data points were logged to ").arg(records)));
    EXPECT_TRUE(TestPrompts().Messages().front().contains(
        QStringLiteral("\n\nSummary of the well:\nData Points: %1\n").arg(records)))
        << TestPrompts().Messages().front().toStdString();
    EXPECT_NE(OpenWell(well), nullptr);
}

// Video > Record Runs in the window: the check mark is the profile's, the tracking view hands
// it to its run as tracking starts, and the recording lands beside the well. A recording is
// not measured while a well tracks.
TEST_F(MeasureRecordingTest, RecordRunsRecordsEachRunBesideItsWell) {
    CMainFrame& frame = *app->MainFrame();
    // Record Runs starts unchecked; the command toggles the stored profile value, and the check
    // mark follows it.
    EXPECT_FALSE(frame.QueryCommand(Cmd::RecordRuns).checked);
    EXPECT_TRUE(frame.SendCommand(Cmd::RecordRuns));
    EXPECT_TRUE(RecordRunsStored());
    EXPECT_TRUE(frame.QueryCommand(Cmd::RecordRuns).checked);

    const QString path = Scratch(QStringLiteral("North.vnl"));
    WellHeader header;
    header.wellName = QStringLiteral("North");
    ASSERT_TRUE(VnlFile::Create(path, header, true).ok);
    CVarnelDoc* doc = app->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    // Starting tracking on the well's tracking view starts the run. The assertion fails unless
    // ProcessUntil sees at least 10 frames written.
    CTrackView* track = app->FramesOf(doc).front()->Track();
    track->OnCmdMsg(Cmd::ToggleTracking);
    ASSERT_TRUE(track->Run().IsTrackingActive());
    ASSERT_TRUE(ProcessUntil([&] { return track->Run().Recorder().FramesWritten() >= 10; }));

    TestPrompts().AcceptAllOkMessages();
    // SendCommand returns true even though measuring is refused while a well tracks; the refusal
    // comes as the one message.
    EXPECT_TRUE(frame.SendCommand(Cmd::MeasureRecording));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().front().endsWith(
        QStringLiteral("Stop Tracking and Previewing Before Measuring a Recording")));

    // Toggling again stops tracking, and the recorder stops with it.
    track->OnCmdMsg(Cmd::ToggleTracking);
    EXPECT_FALSE(track->Run().Recorder().IsRecording());
    const QFileInfo folder(track->Run().Recorder().Folder());
    // The recording's folder sits in the well's folder, named with the well name, a space, and
    // text starting with 20.
    EXPECT_EQ(folder.dir(), QFileInfo(path).dir());
    EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("North 20")))
        << folder.fileName().toStdString();
    // The recording reads back with the frame count the recorder wrote, and its first setting
    // names the well.
    const auto opened = Recording::Open(folder.filePath().toStdString());
    const std::unique_ptr<Recording>& recording = opened.value;
    ASSERT_TRUE(opened.result.ok) << opened.result.message.toStdString();
    EXPECT_EQ(int(recording->Count()), track->Run().Recorder().FramesWritten());
    EXPECT_EQ(recording->Settings().front(),
              (std::pair<std::string, std::string>{"Well", "North"}));

    // A second toggle clears both the stored value and the check mark.
    EXPECT_TRUE(frame.SendCommand(Cmd::RecordRuns));
    EXPECT_FALSE(RecordRunsStored());
    EXPECT_FALSE(frame.QueryCommand(Cmd::RecordRuns).checked);
}

// A well that cannot be read back still ends the run with a word: why there is no summary.
TEST(MeasureRecordingEnd, AWellThatCannotBeReadBackSaysWhyItHasNoSummary) {
    // Checked without a window: a failed summary gives its failure message after the frame count,
    // in place of figures.
    RecordingMeasure::Outcome outcome;
    outcome.frames = 12;
    outcome.summary.result = Result::Failure(QStringLiteral("/x/w.vnl cannot be read"));
    EXPECT_EQ(COstraneApp::MeasuredRecordingText(outcome, QStringLiteral("/x/w.vnl")),
              QStringLiteral("12 frames of the recording were measured into /x/w.vnl.\n\n"
                             "The summary cannot be shown: /x/w.vnl cannot be read"));
    // A run without a charted point: no times or ranges, and no direction.
    outcome.summary = ResultWith<SummaryFigures>::Success({});
    outcome.summary.value.unreliable = true;
    EXPECT_EQ(COstraneApp::MeasuredRecordingText(outcome, QStringLiteral("/x/w.vnl")),
              QStringLiteral("12 frames of the recording were measured into /x/w.vnl.\n\n"
                             "Summary of the well:\nData Points: 0\n"
                             "Velocity Vector: *** NOTE: Unreliable for directional "
                             "determination\n"
                             "Direction consistency: resultant length 0.000, Rayleigh p 1"));
}

TEST(MeasureRecordingProgress, TellsFramesAndTheTimeLeftOnceItCanBeTold) {
    // Each case gives the frames done, the total, the elapsed milliseconds, and the exact text
    // expected.
    const struct {
        std::size_t done, total;
        qint64 elapsedMs;
        const char* text;
    } cases[] = {
        {0, 100, 0, "Frame 0 of 100"},
        {5, 100, 5000, "Frame 5 of 100"},  // too few frames to tell
        {50, 100, 500, "Frame 50 of 100"}, // too short a time to tell
        {50, 100, 10000, "Frame 50 of 100, about 10 s left"},
        {30, 300, 60000, "Frame 30 of 300, about 9 min 0 s left"},
        {10, 10000, 36000, "Frame 10 of 10000, about 9 h 59 min left"},
        {100, 100, 9000, "Frame 100 of 100"},
    };
    // Worked cases: 50 frames in 10 s means the other 50 take about 10 s. At 30 of 300 in 60 s,
    // 270 frames at 2 s each make 540 s, shown as 9 min 0 s. At 10 of 10000 in 36 s, 9990 frames
    // at 3.6 s make 35964 s, shown as 9 h 59 min. When done equals total, no time is shown.
    for (const auto& c : cases)
        EXPECT_EQ(MeasureRecordingDlg::ProgressText(c.done, c.total, c.elapsedMs),
                  QString::fromLatin1(c.text));
}

} // namespace
