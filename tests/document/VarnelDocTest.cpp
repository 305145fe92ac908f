#include "DocTestUtil.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include "document/AzimuthSource.h"
#include "document/DataLoader.h"
#include "document/DocumentUi.h"
#include "document/LogWriter.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/CommandIds.h"
#include "framework/DocHints.h"
#include "framework/View.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <sys/stat.h>

using namespace doctest;
using namespace std::chrono_literals;

namespace {

struct Heard {
    Hint hint;
    HintObject object;
};

class RecordingView : public View {
public:
    void OnUpdate(View*, Hint hint, const HintObject& object) override {
        hints.push_back({hint, object});
        if (const CDataPoint* p = HintValue<const CDataPoint*>(object))
            points.push_back(*p); // the point lives only during the hint
    }
    std::vector<Hint> Numbers() const {
        std::vector<Hint> n;
        for (const Heard& h : hints)
            n.push_back(h.hint);
        return n;
    }
    std::vector<Heard> hints;
    std::vector<CDataPoint> points;
};

// The document's dialogs, scripted.
class FakeUi : public IDocumentUi {
public:
    FakeUi() { m_previous = SetDocumentUi(this); }
    ~FakeUi() override { SetDocumentUi(m_previous); }
    std::optional<WellHeader> EditWell(const WellHeader& initial) override {
        shownWell = initial;
        return well;
    }
    bool EditData(CDataLoader& points) override {
        std::vector<std::unique_ptr<CDataPoint>> all;
        while (auto p = points.RemoveHead())
            all.push_back(std::move(p));
        shownPoints = int(all.size());
        if (!editOk)
            return false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (std::find(deleteRows.begin(), deleteRows.end(), int(i)) == deleteRows.end())
                points.Add(std::move(all[i]));
        }
        return true;
    }
    std::optional<WellHeader> well;
    std::optional<WellHeader> shownWell;
    bool editOk = true;
    std::vector<int> deleteRows;
    int shownPoints = -1;

private:
    IDocumentUi* m_previous = nullptr;
};

class FixedAzimuth : public IAzimuthSource {
public:
    double GetAzimuth() override { return azimuth; }
    QString StatusText() const override { return "Compass Not Responding"; }
    double azimuth = -1;
};

struct DocFixture : ::testing::Test {
    QString path = TestScratchDir() + "/well.vnl";
    std::unique_ptr<CVarnelDoc> doc;
    RecordingView view;
    std::int64_t now = 1490191533;

    void OpenWith(const QByteArray& bytes) {
        ASSERT_TRUE(WriteAll(path, bytes));
        doc = std::make_unique<CVarnelDoc>();
        doc->SetClock([this] { return now; });
        doc->SetWriteRetryInterval(20);
        doc->SetLogFilter(0, 100000); // the maximum velocity starts at 0
        ASSERT_TRUE(doc->OnOpenDocument(path));
        view.SetDocument(doc.get());
    }
    void OpenEmpty() { OpenWith(VnlFormat::EncodeHeader(SampleWell())); }

    std::vector<CDataPoint> FileRecords(const QString& p = {}) {
        if (doc && doc->Writer())
            doc->Writer()->WaitUntilWritten(5s);
        std::vector<CDataPoint> v;
        VnlFile::Scan(p.isEmpty() ? path : p, true, [&](const CDataPoint& x) { v.push_back(x); });
        return v;
    }
    static MeasurementResult Result(std::int32_t matches, double velocity, double direction = 90,
                                    std::uint8_t marker = 0) {
        MeasurementResult r;
        r.velocity = velocity;
        r.direction = direction;
        r.alphaCount = 30;
        r.betaCount = 31;
        r.matchCount = matches;
        r.auxCount = 0;
        r.marker = marker;
        return r;
    }
    bool Enabled(int id) const {
        CommandState ui;
        ui.id = id;
        return doc->OnUpdateCmdUI(ui) && ui.enabled;
    }
};

} // namespace

TEST_F(DocFixture, OpeningReadsTheWellAndTitlesTheDocumentWithItsName) {
    OpenWith(DocumentBytes(SampleWell(), Points(3)));
    EXPECT_EQ(doc->Well(), SampleWell());
    EXPECT_EQ(doc->GetTitle(), "MW-7");
    EXPECT_EQ(doc->GetDeclination(), -10.0);
    EXPECT_FALSE(doc->IsOlderFormat());
    EXPECT_TRUE(doc->IsGraphEnabled());
    // Opening changes nothing: the graph pane learns of its chart model from a flag of its own,
    // and closing the unchanged well asks no question (a scripted box would fail the test).
    EXPECT_TRUE(doc->ChartModelDue());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->SaveModified());
}

// A file that ends in the middle of a record (an interrupted write elsewhere) loses that
// unreadable part on opening, so the points logged next are read back correctly.
TEST_F(DocFixture, PointsLoggedAfterARecordCutShortStayReadable) {
    const std::vector<CDataPoint> pts = Points(3);
    OpenWith(DocumentBytes(SampleWell(), pts) + RecordBytes(Point(9, 9, 9)).left(37));
    EXPECT_FALSE(doc->IsOlderFormat());
    ASSERT_EQ(doc->AppendMeasurement(Result(10, 77.0)), 1);
    std::vector<CDataPoint> file = FileRecords();
    ASSERT_EQ(file.size(), 4u);
    EXPECT_TRUE(file[2].SameRecord(pts[2]));
    EXPECT_EQ(file[3].velocity, 77.0);

    // The same while the document is open: another program leaves part of a record behind.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(RecordBytes(Point(9, 9, 9)).left(20)), 20);
    }
    ++now;
    ASSERT_EQ(doc->AppendMeasurement(Result(10, 78.0)), 1);
    file = FileRecords();
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[4].velocity, 78.0);
    EXPECT_EQ(ReadAll(path).size(), 203 + 5 * 41);
}

TEST_F(DocFixture, ADamagedFileIsRefusedWithAMessageNamingIt) {
    ASSERT_TRUE(WriteAll(path, QByteArray::fromHex("ff1027") + "abc"));
    TestPrompts().AcceptAllOkMessages();
    CVarnelDoc d;
    EXPECT_FALSE(d.OnOpenDocument(path));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().first().contains(QDir::toNativeSeparators(path)));
}

// The filter passes a count equal to the minimum and a velocity equal to the maximum.
TEST_F(DocFixture, TheFilterLogsOnlyPlausibleResults) {
    OpenEmpty();
    doc->SetLogFilter(5, 200);
    const struct {
        std::int32_t matches;
        double velocity;
        int logged;
    } cases[] = {{5, 200.0, 1},       {4, 10.0, 0}, {5, 200.0001, 0},
                 {6, 0.0, 1},         {-1, 1.0, 1}, // below the minimum only as a signed number
                 {9, std::nan(""), 0}};
    for (const auto& c : cases) {
        ++now;
        EXPECT_EQ(doc->AppendMeasurement(Result(c.matches, c.velocity)), c.logged)
            << c.matches << " " << c.velocity;
    }
    EXPECT_EQ(FileRecords().size(), 3u);
}

TEST_F(DocFixture, TheIntervalFollowsTheCalendarClock) {
    OpenEmpty();
    doc->SetLogInterval(10);
    std::vector<std::int64_t> logged;
    const std::int64_t start = now;
    for (int s = 0; s <= 25; ++s) {
        now = start + s;
        if (doc->AppendMeasurement(Result(10, 50)))
            logged.push_back(s);
    }
    EXPECT_EQ(logged, (std::vector<std::int64_t>{0, 10, 20}));
    EXPECT_EQ(doc->LastLoggedTime(), start + 20);

    // With interval 0 every passing result is logged, also within one second.
    doc->SetLogInterval(0);
    EXPECT_EQ(doc->AppendMeasurement(Result(10, 50)), 1);
    EXPECT_EQ(doc->AppendMeasurement(Result(10, 50)), 1);
}

TEST_F(DocFixture, ALoggedPointIsAnnouncedCountedAndAppended) {
    OpenEmpty();
    EXPECT_EQ(doc->Statistics().minDirection, 999.9);
    EXPECT_EQ(doc->Statistics().minVelocity, 99999.9);
    MeasurementResult r = Result(12, 126.0, 246.6, 'M');
    r.auxCount = 3;
    ASSERT_EQ(doc->AppendMeasurement(r), 1);
    ++now;
    ASSERT_EQ(doc->AppendMeasurement(Result(8, 20.0, 10.0)), 1);
    // Shown once the writer reports the records written, not when they are queued.
    EXPECT_TRUE(view.points.empty());
    EXPECT_EQ(doc->Statistics().pointCount, 0);
    ASSERT_TRUE(WaitFor([&] { return view.points.size() == 2; }));

    ASSERT_EQ(view.points.size(), 2u);
    EXPECT_EQ(view.hints.front().hint, DocHint::NewDataPoint);
    const CDataPoint& first = view.points.front();
    EXPECT_EQ(first.time, now - 1);
    EXPECT_EQ(first.direction, 246.6);
    EXPECT_EQ(first.alphaCount, 30);
    EXPECT_EQ(first.particleCount, 12);
    EXPECT_EQ(first.marker, 'M');
    // The auxiliary count is never stored, but the views are shown it with the point.
    EXPECT_EQ(first.auxCount, 3);

    const LogStatistics& s = doc->Statistics();
    EXPECT_EQ(s.pointCount, 2);
    EXPECT_DOUBLE_EQ(s.directionSum, 256.6);
    EXPECT_EQ(s.minDirection, 10.0);
    EXPECT_EQ(s.maxDirection, 246.6);
    EXPECT_DOUBLE_EQ(s.velocitySum, 146.0);
    EXPECT_EQ(s.minVelocity, 20.0);
    EXPECT_EQ(s.maxVelocity, 126.0);

    const std::vector<CDataPoint> file = FileRecords();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_TRUE(file[0].SameRecord(first));
}

TEST_F(DocFixture, StatisticsOperationsSendHintsWithoutAPoint) {
    OpenEmpty();
    doc->AddToStatistics(100.0, 5.0);
    doc->SetSummaryStatistics(7, 123.0, 4.5);
    ASSERT_EQ(view.hints.size(), 2u);
    for (const Heard& h : view.hints) {
        EXPECT_EQ(h.hint, DocHint::NewDataPoint);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(h.object));
    }
    EXPECT_EQ(doc->Statistics().pointCount, 7);
    EXPECT_EQ(doc->Statistics().summaryDirection, 123.0);
    EXPECT_EQ(doc->Statistics().summaryVelocity, 4.5);
    EXPECT_EQ(doc->Statistics().minVelocity, 5.0);
    doc->ResetStatistics();
    EXPECT_EQ(doc->Statistics().pointCount, 0);
    EXPECT_EQ(doc->Statistics().minDirection, 999.9);
    EXPECT_EQ(doc->Statistics().maxVelocity, 0.0);
    EXPECT_TRUE(FileRecords().empty()); // statistics alone never write records
}

TEST_F(DocFixture, TheSyntheticPointObeysFilterAndInterval) {
    OpenEmpty();
    doc->SetSyntheticPointsAllowed(true); // the demo's well
    const struct {
        std::uint32_t interval, minCount, maxVelocity;
        std::size_t logged;
    } cases[] = {{5, 12, 200, 1}, {5, 13, 200, 0}, {5, 12, 125, 0}, {0, 0, 126, 60}};
    std::size_t total = 0;
    for (const auto& c : cases) {
        now += 100;
        doc->SetLogInterval(c.interval);
        doc->SetLogFilter(c.minCount, c.maxVelocity);
        const std::size_t before = view.points.size();
        ASSERT_TRUE(doc->OnCmdMsg(Cmd::SyntheticPoint));
        ASSERT_TRUE(doc->WaitUntilShown(5s));
        ASSERT_EQ(view.points.size() - before, c.logged);
        total += c.logged;
    }
    const CDataPoint& p = view.points.front();
    EXPECT_EQ(p.velocity, 126.0);
    EXPECT_EQ(p.direction, 246.6);
    EXPECT_EQ(p.alphaCount, 40);
    EXPECT_EQ(p.betaCount, 42);
    EXPECT_EQ(p.particleCount, 12);
    EXPECT_EQ(FileRecords().size(), total);
}

// Outside the demo the invented points are written only after a question that says what
// goes where; No writes nothing, and nothing due asks nothing.
TEST_F(DocFixture, SyntheticPointsOutsideTheDemoAskFirst) {
    OpenEmpty();
    doc->SetLogFilter(0, 200);
    doc->SetLogInterval(0);
    TestPrompts().Answer(PromptAnswer::No);
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::SyntheticPoint));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    const QString question = TestPrompts().Messages().front();
    EXPECT_TRUE(
        question.startsWith(QStringLiteral("Write 60 synthetic data points into the well \"%1\"?")
                                .arg(doc->Well().wellName)))
        << question.toStdString();
    EXPECT_TRUE(question.contains(doc->GetPathName()));
    EXPECT_TRUE(question.contains(QStringLiteral("126.00 um/s")));
    EXPECT_TRUE(view.points.empty());
    EXPECT_TRUE(FileRecords().empty());

    TestPrompts().Answer(PromptAnswer::Yes);
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::SyntheticPoint));
    ASSERT_TRUE(doc->WaitUntilShown(5s));
    EXPECT_EQ(view.points.size(), 60u);

    doc->SetLogFilter(13, 200); // the filter lets none in: no question
    TestPrompts().Clear();
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::SyntheticPoint));
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    EXPECT_EQ(view.points.size(), 60u);
}

TEST_F(DocFixture, TheTrueAzimuthIsTheCompassPlusTheEastDeclination) {
    OpenEmpty();
    FixedAzimuth compass;
    doc->SetAzimuthSource(&compass);
    const struct {
        double compass, declination, expected;
        const char* text;
    } cases[] = {{5, 10, 15, " 15  (Mag.Dec.:+10.00)"},  {100, -10, 90, " 90  (Mag.Dec.:-10.00)"},
                 {355, 10, 5, "  5  (Mag.Dec.:+10.00)"}, {5, -10, 355, "355  (Mag.Dec.:-10.00)"},
                 {90, 0, 90, " 90  (Mag.Dec.:+0.00)"},   {-1, 10, -1, nullptr}};
    QString lastText;
    for (const auto& c : cases) {
        WellHeader w = doc->Well();
        w.declination = c.declination;
        doc->TakeHeader(w);
        compass.azimuth = c.compass;
        EXPECT_EQ(doc->GetTrueAzimuth(), c.expected);
        if (c.text)
            EXPECT_EQ(doc->TrueAzimuthText(), c.text);
        else
            EXPECT_EQ(doc->TrueAzimuthText(), lastText); // not updated without a reading
        lastText = doc->TrueAzimuthText();
    }
    EXPECT_EQ(doc->AzimuthStatusText(), "Compass Not Responding");
}

TEST_F(DocFixture, CommandsAreEnabledByTheirRules) {
    OpenEmpty();
    // (The series commands are the graph's own: tests/graph/GraphCommandsTest.cpp.)
    const int graphOnly[] = {Cmd::GraphColors, Cmd::CopyGraph, Cmd::ResetChart,
                             Cmd::CopyGraphToFile, Cmd::ScaleToWindow};
    const int idleOnly[] = {Cmd::GraphDesigner, Cmd::GraphWizard, Cmd::EditChartData};
    for (int id : graphOnly)
        EXPECT_TRUE(Enabled(id)) << id;
    for (int id : idleOnly)
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(Cmd::ReloadLogData));
    EXPECT_TRUE(Enabled(Cmd::ExportLog));

    // While the document's run tracks or previews.
    doc->SetMeasuring(true);
    for (int id : idleOnly)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(Cmd::GraphColors));
    doc->SetMeasuring(false);
    for (int id : idleOnly)
        EXPECT_TRUE(Enabled(id)) << id;
    doc->SetMeasuring(true);

    doc->SetGraphEnabled(false);
    for (int id : graphOnly)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(Cmd::ReloadLogData));
    EXPECT_TRUE(Enabled(Cmd::ExportLog));
    EXPECT_TRUE(Enabled(Cmd::WellConfig));
}

TEST_F(DocFixture, CommandsBecomeHints) {
    OpenEmpty();
    const std::pair<int, Hint> relayed[] = {{32779, Hint::Command(32779)},
                                            {Cmd::ToggleTracking, Hint::Command(32784)},
                                            {Cmd::CopyGraph, DocHint::CopyGraph},
                                            {Cmd::CopyGraphToFile, DocHint::CopyGraphToFile},
                                            {Cmd::ReloadLogData, Hint::Command(32815)},
                                            {Cmd::CopySummary, Hint::Command(32846)}};
    for (const auto& [id, hint] : relayed) {
        view.hints.clear();
        ASSERT_TRUE(doc->OnCmdMsg(id)) << id;
        EXPECT_EQ(view.Numbers(), std::vector<Hint>{hint}) << id;
    }

    // The graph sets the check mark of Scale to Window through a hint on the menu state.
    view.hints.clear();
    EXPECT_TRUE(Enabled(Cmd::ScaleToWindow));
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].hint, DocHint::ScaleToWindowState);
    EXPECT_NE(std::get<CommandState*>(view.hints[0].object), nullptr);
}

TEST_F(DocFixture, ClosingSendsHint650AndTheCloseCommandAsksNothing) {
    OpenEmpty();
    int requests = 0;
    QObject::connect(doc.get(), &CVarnelDoc::closeRequested, [&] { ++requests; });
    doc->OnCmdMsg(Cmd::FileClose);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(requests, 1);
    doc->OnCloseDocument();
    EXPECT_EQ(view.Numbers(), std::vector<Hint>{DocHint::Closing});
}

TEST_F(DocFixture, NewAsksForTheWellAndAFileAndWritesTheHeader) {
    FakeUi ui;
    ui.well = SampleWell();
    const QString newPath = TestScratchDir() + "/new.vnl";
    TestPrompts().AnswerFile(newPath);
    CVarnelDoc d;
    d.SetClock([] { return std::int64_t{1797076800}; }); // 2026-12-12 12:00:00 UTC
    ASSERT_TRUE(d.OnNewDocument());
    ASSERT_TRUE(ui.shownWell);
    EXPECT_EQ(ui.shownWell->date, "Dec 12, 2026"); // the test runs in UTC
    EXPECT_EQ(ui.shownWell->declination, 0.0);
    const auto shown = TestPrompts().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].file.proposedName, "MW-7.vnl");
    EXPECT_EQ(shown[0].file.defaultSuffix, "vnl");
    EXPECT_EQ(ReadAll(newPath), VnlFormat::EncodeHeader(SampleWell()));
    EXPECT_EQ(d.GetTitle(), "MW-7");
    EXPECT_TRUE(d.IsNew());

    // Cancelling the dialog or the file prompt makes no document.
    ui.well.reset();
    CVarnelDoc cancelled;
    EXPECT_FALSE(cancelled.OnNewDocument());
    ui.well = SampleWell();
    TestPrompts().AnswerFile(std::nullopt);
    CVarnelDoc noFile;
    EXPECT_FALSE(noFile.OnNewDocument());
}

// Changing the well rewrites the header and keeps all records.
TEST_F(DocFixture, TheWellConfigurationKeepsEveryRecord) {
    const std::vector<CDataPoint> pts = Points(100);
    OpenWith(DocumentBytes(SampleWell(), pts));
    FakeUi ui;
    WellHeader w = SampleWell();
    w.wellName = "MW-8";
    w.declination = 3.5;
    ui.well = w;
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::WellConfig));
    EXPECT_EQ(ui.shownWell, SampleWell());
    EXPECT_EQ(doc->GetTitle(), "MW-8");
    EXPECT_EQ(view.Numbers(), std::vector<Hint>{DocHint::WellChanged});
    EXPECT_EQ(ReadAll(path), DocumentBytes(w, pts));
}

// The well's file is moved away while the well is open: the well configuration never makes
// an empty well at the old path. It says the file is gone and offers Save As, which writes
// the description under the new name; the moved file stays as it was.
TEST_F(DocFixture, AWellWhoseFileIsGoneIsNotMadeAgainEmpty) {
    const std::vector<CDataPoint> pts = Points(3);
    OpenWith(DocumentBytes(SampleWell(), pts));
    const QString moved = TestScratchDir() + "/moved.vnl";
    ASSERT_TRUE(QFile::rename(path, moved));
    FakeUi ui;
    WellHeader w = SampleWell();
    w.wellName = "MW-8";
    ui.well = w;
    TestPrompts().Answer(PromptAnswer::No);
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::WellConfig));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages()[0].startsWith(
        QStringLiteral("The file %1 is gone: it was moved or deleted").arg(path)))
        << TestPrompts().Messages()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(doc->IsModified());

    const QString other = TestScratchDir() + "/other.vnl";
    TestPrompts().Answer(PromptAnswer::Yes);
    TestPrompts().AnswerFile(other);
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::WellConfig));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(doc->GetPathName(), other);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(ReadAll(other), VnlFormat::EncodeHeader(w));
    EXPECT_EQ(ReadAll(moved), DocumentBytes(SampleWell(), pts));
    // Logging goes on into the new file.
    ASSERT_EQ(doc->AppendMeasurement(Result(10, 1)), 1);
    EXPECT_EQ(FileRecords(other).size(), 1u);
}

// Save As copies the whole file: the new document has the records, the old file stays.
TEST_F(DocFixture, SaveAsKeepsTheRecordsAndLoggingFollows) {
    const std::vector<CDataPoint> pts = Points(5);
    OpenWith(DocumentBytes(SampleWell(), pts));
    const QString other = TestScratchDir() + "/other.vnl";
    TestPrompts().AnswerFile(other);
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::FileSaveAs));
    EXPECT_EQ(doc->GetPathName(), other);
    EXPECT_EQ(doc->GetTitle(), "MW-7");
    EXPECT_EQ(ReadAll(other), DocumentBytes(SampleWell(), pts));
    EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), pts));

    ASSERT_EQ(doc->AppendMeasurement(Result(10, 1)), 1);
    EXPECT_EQ(FileRecords(other).size(), 6u);
    EXPECT_EQ(FileRecords(path).size(), 5u);
}

// The file cannot take records for a while: the user is told once, logging goes on, and no
// point is lost. Save As elsewhere carries the waiting points along.
TEST_F(DocFixture, AFailingFileLosesNoLoggedPoint) {
    OpenWith(DocumentBytes(SampleWell(), Points(2)));
    TestPrompts().AcceptAllOkMessages();
    const QString away = path + ".away";
    ASSERT_TRUE(QFile::rename(path, away));
    for (int i = 0; i < 5; ++i) {
        ++now;
        ASSERT_EQ(doc->AppendMeasurement(Result(10, 1 + i)), 1);
    }
    ASSERT_TRUE(WaitFor([] { return TestPrompts().Messages().size() == 1; }));
    QThread::msleep(100);
    QCoreApplication::processEvents();
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages()[0].contains("are kept"));
    EXPECT_EQ(doc->Writer()->Pending(), 5);
    // A point whose record is not in the file is not shown: no view, no statistics.
    EXPECT_TRUE(view.points.empty());
    EXPECT_EQ(doc->Statistics().pointCount, 0);
    EXPECT_EQ(doc->Unshown(), 5);

    // Closing now warns about the unwritten points; No keeps the document open.
    TestPrompts().Answer(PromptAnswer::No);
    EXPECT_FALSE(doc->SaveModified());

    ASSERT_TRUE(QFile::rename(away, path));
    const std::vector<CDataPoint> file = FileRecords();
    ASSERT_EQ(file.size(), 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(file[std::size_t(2 + i)].velocity, 1 + i);
    // Written now, so shown, in logging order.
    ASSERT_TRUE(WaitFor([&] { return view.points.size() == 5; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.points[std::size_t(i)].velocity, 1 + i);
    EXPECT_EQ(doc->Statistics().pointCount, 5);
    EXPECT_EQ(doc->Unshown(), 0);
}

// A slow disk: while a write is in flight its points are not shown; they are shown, in
// order, as soon as the writer reports them written. The window's thread never waits.
TEST_F(DocFixture, APointIsShownOnlyOnceItsRecordIsInTheFile) {
    OpenEmpty();
    ASSERT_EQ(doc->AppendMeasurement(Result(10, 5.0)), 1);
    ASSERT_TRUE(WaitFor([&] { return view.points.size() == 1; }));

    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> held{0};
    doc->Writer()->SetWriteHook([&] {
        ++held;
        std::unique_lock<std::mutex> guard(lock);
        released.wait(guard, [&] { return release; });
    });
    for (double v : {6.0, 7.0}) {
        ++now;
        ASSERT_EQ(doc->AppendMeasurement(Result(10, v)), 1);
    }
    ASSERT_TRUE(WaitFor([&] { return held > 0; }));
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.points.size(), 1u);
    EXPECT_EQ(doc->Statistics().pointCount, 1);
    EXPECT_EQ(doc->Unshown(), 2);
    EXPECT_EQ(ReadAll(path).size(), 203 + 41);

    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitFor([&] { return view.points.size() == 3; }));
    doc->Writer()->SetWriteHook({});
    EXPECT_EQ(view.points[1].velocity, 6.0);
    EXPECT_EQ(view.points[2].velocity, 7.0);
    EXPECT_EQ(doc->Statistics().pointCount, 3);
    const std::vector<CDataPoint> file = FileRecords();
    ASSERT_EQ(file.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(file[i].SameRecord(view.points[i])) << i;
}

TEST_F(DocFixture, OpeningAnOlderLayoutReGeneratesIt) {
    std::vector<CDataPoint> pts = Points(3);
    pts[1].direction = -5; // marks the file as the older layout
    QByteArray bytes = VnlFormat::EncodeHeader(SampleWell());
    for (const CDataPoint& p : pts)
        bytes += QByteArray("\x01\x80Point", 7) + OlderRecordBytes(p);
    OpenWith(bytes);
    EXPECT_FALSE(doc->IsOlderFormat());
    EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), pts));
    EXPECT_TRUE(Enabled(Cmd::ExportLog));
}

// A well that a bad value locked (a direction outside 0..360 taken for the sign of the older
// layout) is mended on opening; the user is told what changed.
TEST_F(DocFixture, OpeningAWellLockedByABadValueMendsItAndSaysSo) {
    std::vector<CDataPoint> pts = Points(3);
    pts[1].direction = 377.5;
    pts.push_back(Point(5, std::numeric_limits<double>::quiet_NaN(), 1));
    TestPrompts().AcceptAllOkMessages();
    OpenWith(DocumentBytes(SampleWell(), pts));
    EXPECT_FALSE(doc->IsOlderFormat());
    EXPECT_TRUE(Enabled(Cmd::ExportLog));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages()[0].contains(
        "mended: 3 records kept, 1 directions wrapped into 0 to 360, 1 records dropped"))
        << TestPrompts().Messages()[0].toStdString();
    pts.pop_back();
    pts[1].direction = 17.5;
    EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), pts));
}

// A block of zeros between records (a disk that lost a block): opening recovers the records
// on both sides and says how much it dropped, once.
TEST_F(DocFixture, OpeningADamagedWellRecoversTheRecordsAfterTheDamageAndSaysSo) {
    const std::vector<CDataPoint> pts = Points(3);
    TestPrompts().AcceptAllOkMessages();
    OpenWith(DocumentBytes(SampleWell(), {pts[0], pts[1]}) + QByteArray(DataRecord::kSize, '\0') +
             RecordBytes(pts[2]));
    EXPECT_FALSE(doc->IsOlderFormat());
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages()[0].contains("was damaged: 41 bytes were no record"))
        << TestPrompts().Messages()[0].toStdString();
    EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), pts));
}

TEST_F(DocFixture, AFailedReGenerationKeepsTheFileAndTheFlag) {
    // Neither layout: records in the older time form, none after "Point".
    const QByteArray bytes =
        VnlFormat::EncodeHeader(SampleWell()) + OlderRecordBytes(Point(1, 400, 1));
    OpenWith(bytes);
    EXPECT_TRUE(doc->IsOlderFormat());
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_FALSE(Enabled(Cmd::ExportLog));
    EXPECT_FALSE(Enabled(Cmd::ReloadLogData));
}

TEST_F(DocFixture, RebuildFromATableWritesTheRowsWithTheWellsDate) {
    ScopedTimeZone zone("America/New_York");
    OpenWith(VnlFormat::EncodeHeader(SampleWell()) + OlderRecordBytes(Point(1, 400, 1)));
    ASSERT_TRUE(doc->IsOlderFormat());
    GraphTable table;
    table.columnCount = 3;
    table.rows = {
        {"14:05:33", 246.6, 126.0, 66.7, 0}, {"garbage", 10, 20, 0, 0}, {"14:06:00", 1, 2, 321, 0}};
    ASSERT_TRUE(doc->RebuildFromTable(table));
    std::vector<CDataPoint> file = FileRecords();
    ASSERT_EQ(file.size(), 3u);
    const std::int64_t t =
        QDateTime(QDate(2017, 3, 22), QTime(14, 5, 33), Qt::LocalTime).toSecsSinceEpoch();
    EXPECT_EQ(file[0].time, t);
    EXPECT_EQ(file[1].time, t); // an unreadable label keeps the time before
    EXPECT_EQ(file[2].time, t + 27);
    EXPECT_EQ(file[0].marker, 66);
    EXPECT_EQ(file[2].marker, 321 & 0xFF);
    for (const CDataPoint& p : file) {
        EXPECT_EQ(p.particleCount, 10); // three columns: count 10
        EXPECT_EQ(p.alphaCount, 0);
    }
    EXPECT_FALSE(doc->IsOlderFormat());

    table.columnCount = 4;
    table.rows = {{"14:05:33", 1, 2, 0, 7.9}, {"14:05:34", 1, 2, 0, 0}};
    ASSERT_TRUE(doc->RebuildFromTable(table));
    file = FileRecords();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].particleCount, 7);
    EXPECT_EQ(file[1].particleCount, 10);

    // The rebuilt file reads as the current layout: no direction outside 0..360, no number
    // that is not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    table.rows = {{"14:05:33", -10, 2, 0, 1},
                  {"14:05:34", nan, 2, 0, 1},
                  {"14:05:35", 1, std::numeric_limits<double>::infinity(), 0, 1},
                  {"14:05:36", 725, 3, 0, 1}};
    ASSERT_TRUE(doc->RebuildFromTable(table));
    file = FileRecords();
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[0].direction, 350);
    EXPECT_EQ(file[1].direction, 5);
    EXPECT_EQ(file[1].velocity, 3);
    EXPECT_FALSE(VnlFile::Scan(path, true).olderFormat);
}

// Rebuilding and Save As that cannot be completed leave every file and the document's path
// as they were.
TEST_F(DocFixture, FailedRebuildAndSaveAsKeepTheData) {
    const QByteArray bytes = DocumentBytes(SampleWell(), Points(200));
    OpenWith(bytes);
    TestPrompts().AcceptAllOkMessages();
    const QString other = TestScratchDir() + "/other.vnl";
    TestPrompts().AnswerFile(other);
    GraphTable table;
    table.rows.resize(300);
    {
        ScopedFileSizeLimit limit(4096);
        EXPECT_FALSE(doc->RebuildFromTable(table));
        doc->OnCmdMsg(Cmd::FileSaveAs);
    }
    EXPECT_EQ(TestPrompts().Messages().size(), 2);
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(QDir(TestScratchDir()).entryList({"*.vnl*"}, QDir::Files).size(), 1);
}

// Save As never turns a pipe or a device into a copy of the well.
TEST_F(DocFixture, SaveAsRefusesWhatIsNotARegularFile) {
    OpenWith(DocumentBytes(SampleWell(), Points(2)));
    const QString fifo = TestScratchDir() + "/fifo.vnl";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TestPrompts().AcceptAllOkMessages();
    for (const QString& target : {fifo, QStringLiteral("/dev/null")}) {
        TestPrompts().Clear();
        TestPrompts().AnswerFile(target);
        doc->OnCmdMsg(Cmd::FileSaveAs);
        ASSERT_EQ(TestPrompts().Messages().size(), 1);
        EXPECT_TRUE(TestPrompts().Messages()[0].contains("Cannot write the file " + target))
            << TestPrompts().Messages()[0].toStdString();
        EXPECT_TRUE(TestPrompts().Messages()[0].contains("not a regular file"));
        EXPECT_EQ(doc->GetPathName(), path);
    }
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(FileRecords().size(), 2u);
}

// Neither Save As nor New writes over another well or a recording: the user is told which file
// and why, the file keeps every byte and the document stays where it was.
TEST_F(DocFixture, SaveAsAndNewNeverReplaceAWellOrARecording) {
    OpenWith(DocumentBytes(SampleWell(), Points(3)));
    const QString other = TestScratchDir() + "/other.vnl";
    const QString index = TestScratchDir() + "/rec/index.txt";
    ASSERT_TRUE(QDir().mkpath(TestScratchDir() + "/rec"));
    ASSERT_TRUE(WriteAll(other, DocumentBytes(SampleWell(), Points(7))));
    ASSERT_TRUE(WriteAll(index, "Ostrane recording 1\nFrames 0\n"));
    TestPrompts().AcceptAllOkMessages();
    FakeUi ui;
    ui.well = SampleWell();
    for (const QString& target : {other, index}) {
        const QByteArray before = ReadAll(target);
        for (const bool saveAs : {true, false}) {
            TestPrompts().Clear();
            TestPrompts().AnswerFile(target);
            CVarnelDoc fresh;
            if (saveAs)
                doc->OnCmdMsg(Cmd::FileSaveAs);
            else
                EXPECT_FALSE(fresh.OnNewDocument());
            ASSERT_EQ(TestPrompts().Messages().size(), 1) << target.toStdString();
            EXPECT_TRUE(TestPrompts().Messages()[0].startsWith("Cannot write the file " + target))
                << TestPrompts().Messages()[0].toStdString();
            EXPECT_TRUE(TestPrompts().Messages()[0].contains("never replaces"));
            EXPECT_EQ(ReadAll(target), before) << target.toStdString();
        }
    }
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(FileRecords().size(), 3u);
}

TEST_F(DocFixture, RereadReplacesTheHeaderValues) {
    OpenEmpty();
    WellHeader w = SampleWell();
    w.wellName = "Outside";
    ASSERT_TRUE(VnlFile::SaveHeader(path, w).ok);
    ASSERT_TRUE(doc->RereadFile());
    EXPECT_EQ(doc->Well(), w);
    EXPECT_EQ(doc->GetTitle(), "Outside");
}

TEST_F(DocFixture, ExportAndImportCommandsReportTheirCounts) {
    OpenWith(DocumentBytes(SampleWell(), Points(4)));
    const QString log = TestScratchDir() + "/x.log";
    TestPrompts().AnswerFile(log);
    TestPrompts().AcceptAllOkMessages();
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::ExportLog));
    EXPECT_EQ(TestPrompts().Shown()[0].file.proposedName, "MW-7");
    // Both dialogs start in the well's folder, and import offers what export writes.
    const QString folder = QFileInfo(path).absolutePath();
    EXPECT_EQ(TestPrompts().Shown()[0].file.directory, folder);
    EXPECT_EQ(TestPrompts().Messages().last(), "4 Data Records Written to " + log);

    const QString txt = TestScratchDir() + "/x.txt";
    ASSERT_TRUE(QFile::copy(log, txt));
    TestPrompts().Clear();
    TestPrompts().AcceptAllOkMessages();
    TestPrompts().AnswerFile(txt);
    TestPrompts().Answer(PromptAnswer::Yes);
    view.hints.clear();
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::ImportLog));
    const FileDialogRequest import = TestPrompts().Shown()[0].file;
    EXPECT_EQ(import.directory, folder);
    EXPECT_TRUE(import.filter.startsWith("Log Files (*.txt *.log);;"))
        << import.filter.toStdString();
    EXPECT_TRUE(import.filter.endsWith(";;All Files (*)"));
    EXPECT_EQ(TestPrompts().Messages().last(), "4 Data Points Imported\nReload Graph ?");
    EXPECT_EQ(view.Numbers(), std::vector<Hint>{Hint::Command(Cmd::ReloadLogData)});
    EXPECT_EQ(FileRecords().size(), 8u);
    EXPECT_EQ(doc->Statistics().pointCount, 0); // imports reach the graph only by a reload

    // No: the file grew, the graph is not told.
    TestPrompts().AnswerFile(txt);
    TestPrompts().Answer(PromptAnswer::No);
    view.hints.clear();
    doc->OnCmdMsg(Cmd::ImportLog);
    EXPECT_TRUE(view.hints.empty());
    EXPECT_EQ(FileRecords().size(), 12u);
}

TEST_F(DocFixture, EditingRewritesTheRemainingRecordsInOrder) {
    const std::vector<CDataPoint> pts = Points(8);
    OpenWith(DocumentBytes(SampleWell(), pts));
    FakeUi ui;
    ui.deleteRows = {2, 3, 4};
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::EditChartData));
    EXPECT_EQ(ui.shownPoints, 8);
    EXPECT_EQ(ReadAll(path), DocumentBytes(SampleWell(), {pts[0], pts[1], pts[5], pts[6], pts[7]}));
    EXPECT_TRUE(QDir(TestScratchDir()).entryList({"well.vnl*"}, QDir::Files).size() == 1);
}

TEST_F(DocFixture, CancelledOrFailedEditingLeavesTheFileAsItWas) {
    const QByteArray bytes = DocumentBytes(SampleWell(), Points(300));
    OpenWith(bytes);
    FakeUi ui;
    ui.editOk = false;
    ui.deleteRows = {0};
    doc->OnCmdMsg(Cmd::EditChartData);
    EXPECT_EQ(ReadAll(path), bytes);

    ui.editOk = true;
    TestPrompts().AcceptAllOkMessages();
    {
        ScopedFileSizeLimit limit(4096);
        doc->OnCmdMsg(Cmd::EditChartData);
    }
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages()[0].contains("Cannot write"));
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(QDir(TestScratchDir()).entryList({"well.vnl*"}, QDir::Files).size(), 1);
}

TEST_F(DocFixture, AnEmptyDocumentEditsToAHeaderOnlyFile) {
    OpenEmpty();
    FakeUi ui;
    ASSERT_TRUE(doc->OnCmdMsg(Cmd::EditChartData));
    EXPECT_EQ(ui.shownPoints, 0);
    EXPECT_EQ(ReadAll(path), VnlFormat::EncodeHeader(SampleWell()));
}
