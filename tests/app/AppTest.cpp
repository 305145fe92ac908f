// The application object with its frames, offscreen, through the scripted prompt service.
#include "app/ChildFrame.h"
#include "app/CommandTable.h"
#include "app/Demo.h"
#include "app/HelpFile.h"
#include "app/HelpWindow.h"
#include "app/MainFrame.h"
#include "app/OstraneApp.h"
#include "app/SplashWnd.h"
#include "document/VarnelDoc.h"
#include "document/VnlFile.h"
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Profile.h"
#include "framework/ReportFont.h"
#include "framework/Version.h"
#include "graph/core/ChartModelFile.h"
#include "graph/widgets/ChartForm.h"
#include "run/MetricForm.h"
#include "run/TrackView.h"
#include "run/TrackingRun.h"
#include "video/VidCard.h"
#include "video/VideoSettings.h"

#include "ProcessUntil.h"
#include "ScriptedPrompts.h"
#include "TestProfile.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

// Every data point stored in the .vnl file at `path`, in the order in which Scan reports them.
std::vector<CDataPoint> Records(const QString& path) {
    std::vector<CDataPoint> records;
    VnlFile::Scan(path, true, [&](const CDataPoint& p) { records.push_back(p); });
    return records;
}

// Each test builds its own COstraneApp from `services`, so callbacks must be set before Start;
// TearDown destroys the application after each test.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A usable setup unless a test says otherwise: the VCE card on the synthetic scene,
        // the compass manual (no serial port needed).
        StoreVidCardType(VceCardType);
        // As the comment above says, Automatic set to 0 keeps the compass manual, so no serial
        // port is needed.
        Profile::WriteInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 0);
        // Runs are prepared the way the demo prepares them.
        services.prepareRun = &Demo::PrepareRun;
    }
    void TearDown() override { app.reset(); }

    // The ASSERT only returns from this helper: a test that calls Start goes on even after
    // InitInstance fails.
    void Start(bool show = false) {
        app = std::make_unique<COstraneApp>(services);
        ASSERT_TRUE(app->InitInstance(show));
    }
    CMainFrame& Frame() { return *app->MainFrame(); }

    // Creates a well file named `name`.vnl in the scratch folder with a fixed header, and returns
    // its path without opening it.
    QString MakeWell(const QString& name) {
        const QString path = QDir(TestScratchDir()).filePath(name + QStringLiteral(".vnl"));
        WellHeader well;
        well.wellName = name;
        well.date = QStringLiteral("Jan 02, 2024");
        EXPECT_TRUE(VnlFile::Create(path, well, true).ok);
        return path;
    }
    // The file's base name is the well name, so the document's title is `name`.
    CVarnelDoc* Open(const QString& name) {
        CVarnelDoc* doc = app->OpenDocumentFile(MakeWell(name));
        EXPECT_NE(doc, nullptr);
        return doc;
    }
    // The document's first child frame, or null when it has none.
    CChildFrame* FrameOf(const CVarnelDoc* doc) {
        const std::vector<CChildFrame*> frames = app->FramesOf(doc);
        return frames.empty() ? nullptr : frames.front();
    }
    // Whether the document's window tracks (its run keeps the flag).
    bool Tracking(const CVarnelDoc* doc) {
        const CChildFrame* frame = FrameOf(doc);
        return frame && frame->Track()->Run().IsTrackingActive();
    }

    AppServices services;
    std::unique_ptr<COstraneApp> app;
};

// ---- start-up ---------------------------------------------------------------------------

TEST_F(AppTest, CardSelectionComesBackAfterCancelUntilACardIsChosen) {
    Profile::WriteInt(QStringLiteral("VideoCard"), QStringLiteral("CardType"), -1);
    std::vector<int> presets;
    std::deque<std::optional<int>> answers{std::nullopt, std::nullopt, VceProCardType};
    services.chooseCardType = [&](int preset) {
        presets.push_back(preset);
        const std::optional<int> a = answers.front();
        answers.pop_front();
        return a;
    };
    Start();
    EXPECT_EQ(presets, (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(StoredVidCardType(), VceProCardType);
}

TEST_F(AppTest, StartsWithTheTitleNoDocumentMenu128AndTheStatusBarHidden) {
    // SetUp stored a card type, so any call to the chooser fails the test.
    services.chooseCardType = [](int) -> std::optional<int> {
        ADD_FAILURE() << "a card type is stored: no selection at start-up";
        return 0;
    };
    Start(true);
    EXPECT_EQ(Frame().windowTitle(), "Varnel Lite - v. 8.1");
    EXPECT_EQ(Frame().size(), QSize(800, 600));
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_FALSE(Frame().statusBar()->isVisible());
    EXPECT_TRUE(Frame().ToolBar()->isVisible());
    // Without a document the main frame uses menu 128; the tests below expect 130 once a well is
    // open.
    EXPECT_EQ(Frame().MenuResource(), 128);
    EXPECT_TRUE(app->Template().Documents().empty());
    // The status bar toggle shows it.
    EXPECT_FALSE(Frame().QueryCommand(Cmd::ViewStatusBar).checked);
    EXPECT_TRUE(Frame().SendCommand(Cmd::ViewStatusBar));
    EXPECT_TRUE(Frame().statusBar()->isVisible());
}

// ---- the menu table ---------------------------------------------------------------------

// The command ids of the items, submenus included.
void CollectActions(const QList<QAction*>& actions, QSet<int>& out) {
    for (QAction* a : actions) {
        if (a->data().isValid())
            out.insert(a->data().toInt());
        if (a->menu())
            CollectActions(a->menu()->actions(), out);
    }
}

// Alt+letter reaches exactly one item of a menu: no two items share a mnemonic letter.
void ExpectOwnMnemonics(QMenu* menu) {
    std::map<QChar, QString> seen;
    for (QAction* a : menu->actions()) {
        // Separators and hidden actions are skipped, so only the items a user can reach compete
        // for letters.
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QString text = a->text();
        const qsizetype at = text.indexOf(QLatin1Char('&'));
        // "&&" stands for a literal ampersand and marks no mnemonic; only the first '&' of a text
        // is looked at.
        if (at >= 0 && at + 1 < text.size() && text.at(at + 1) != QLatin1Char('&')) {
            // Lower-cased, so "&File" and "&figure" clash.
            const QChar letter = text.at(at + 1).toLower();
            // emplace fails on a letter already seen, and the message then names both texts.
            EXPECT_TRUE(seen.emplace(letter, text).second)
                << menu->title().toStdString() << ": " << text.toStdString() << " and "
                << seen[letter].toStdString() << " share " << QString(letter).toStdString();
        }
        // A submenu is checked with a map of its own, since its letters only compete among
        // themselves.
        if (a->menu())
            ExpectOwnMnemonics(a->menu());
    }
}

// The menus are checked twice: without a document (menu 128) and with one open (menu 130).
TEST_F(AppTest, EveryItemOfAMenuHasItsOwnMnemonic) {
    Start();
    for (QAction* top : Frame().menuBar()->actions())
        ExpectOwnMnemonics(top->menu());
    Open(QStringLiteral("MW-1"));
    ASSERT_EQ(Frame().MenuResource(), 130);
    for (QAction* top : Frame().menuBar()->actions())
        if (top->menu()) {
            emit top->menu()->aboutToShow(); // the recent files and the window list
            ExpectOwnMnemonics(top->menu());
        }
}

// Checks every entry of CommandTable against its action in the frame, once a document is open.
TEST_F(AppTest, EveryCommandHasItsTextKeyPromptAndTipAndSitsInTheDocumentMenu) {
    Start();
    Open(QStringLiteral("MW-1"));
    ASSERT_EQ(Frame().MenuResource(), 130);
    QSet<int> reachable;
    CollectActions(Frame().menuBar()->actions(), reachable);
    CollectActions(Frame().ToolBar()->actions(), reachable); // Cut, Copy, Paste
    QStringList topLevel;
    for (QAction* a : Frame().menuBar()->actions())
        topLevel << a->text();
    // The exact top-level menus of the document menu, in order.
    EXPECT_EQ(topLevel, (QStringList{"&File", "&Configuration", "&Tracking - F1", "&Preview - F2",
                                     "&View", "&Window", "&Help"}));
    for (const CommandEntry& entry : CommandTable()) {
        SCOPED_TRACE(entry.id);
        QAction* action = Frame().Action(entry.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(entry.menuText));
        // The action's shortcut must match the key text in its table entry.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(entry.key)));
        // Every item is in the document menu or the toolbar; commands of a key need neither.
        if (*entry.menuText) {
            EXPECT_TRUE(reachable.contains(entry.id));
        }
    }
    // Also checks, for F1 and a few other commands, the prompt, status tip, tool tip and key that
    // come from the table.
    const CommandEntry* f1 = FindCommand(Cmd::ToggleTracking);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(CommandPrompt(*f1), "Toggle Tracking On/Off");
    EXPECT_EQ(CommandTip(*f1), "toggle Tracking");
    EXPECT_EQ(Frame().Action(Cmd::FileNew)->statusTip(), "Create a new Varnel file - Tellurin");
    EXPECT_EQ(Frame().Action(Cmd::Compass)->toolTip(), "View/Configure Compass");
    EXPECT_EQ(Frame().Action(Cmd::Compass)->shortcut(), QKeySequence(Qt::Key_F7));
}

TEST_F(AppTest, CommandStatesFollowTheRoute) {
    Start();
    // Command states are refreshed on demand, so UpdateCommandStates must run before isEnabled is
    // read.
    Frame().UpdateCommandStates();
    // Without a document: the application's commands only; Cut, Copy and Paste nowhere.
    for (const int id : {Cmd::EditCut, Cmd::EditCopy, Cmd::EditPaste, Cmd::ToggleTracking,
                         Cmd::WellConfig, Cmd::Unused32822})
        EXPECT_FALSE(Frame().Action(id)->isEnabled()) << id;
    for (const int id : {Cmd::FileNew, Cmd::FileOpen, Cmd::About, Cmd::AppExit, Cmd::VideoCard,
                         Cmd::Compass, Cmd::ReportFont})
        EXPECT_TRUE(Frame().Action(id)->isEnabled()) << id;
    CVarnelDoc* doc = Open(QStringLiteral("MW-1"));
    Frame().UpdateCommandStates();
    for (const int id : {Cmd::ToggleTracking, Cmd::WellConfig, Cmd::ViewGraph, Cmd::FileClose})
        EXPECT_TRUE(Frame().Action(id)->isEnabled()) << id;
    EXPECT_TRUE(Frame().Action(Cmd::ViewNormal)->isChecked());
    EXPECT_FALSE(Frame().Action(Cmd::ToggleTracking)->isChecked());
    // With a document open, the title gets " - " and the document's title appended.
    EXPECT_EQ(Frame().windowTitle(), "Varnel Lite - v. 8.1 - MW-1");
    // The document's Close command closes it without a question; the menu goes back to 128.
    EXPECT_TRUE(Frame().SendCommand(Cmd::FileClose));
    // Closing completes through the event loop, so the test processes events until the template
    // holds no document.
    ASSERT_TRUE(ProcessUntil([&] { return app->Template().Documents().empty(); }));
    (void)doc;
    EXPECT_EQ(Frame().MenuResource(), 128);
    EXPECT_EQ(Frame().windowTitle(), "Varnel Lite - v. 8.1");
}

// ---- documents --------------------------------------------------------------------------

TEST_F(AppTest, AnUnchangedWellClosesWithoutAQuestion) {
    Start();
    CVarnelDoc* doc = Open(QStringLiteral("MW-2"));
    ASSERT_NE(doc, nullptr);
    // The graph option is on, so the new document has a graph.
    EXPECT_TRUE(app->GraphOption());
    EXPECT_TRUE(doc->IsGraphEnabled());
    EXPECT_FALSE(doc->IsModified());
    // A scripted box nobody expected would fail the test.
    EXPECT_TRUE(app->CloseDocument(doc, true));
    EXPECT_TRUE(app->Template().Documents().empty());
    EXPECT_TRUE(Frame().ChildFrames().empty());
}

TEST_F(AppTest, OpeningAnOpenWellAgainActivatesItsWindow) {
    Start();
    const QString path = MakeWell(QStringLiteral("MW-3"));
    CVarnelDoc* first = app->OpenDocumentFile(path);
    // A path written with "./" still names the same file, so the open document comes back and no
    // second one is made.
    EXPECT_EQ(app->OpenDocumentFile(QDir(TestScratchDir()).filePath("./MW-3.vnl")), first);
    EXPECT_EQ(app->Template().Documents().size(), 1u);
}

TEST_F(AppTest, DroppedFilesOpen) {
    Start(true);
    const QString path = MakeWell(QStringLiteral("Dropped"));
    QMimeData data;
    // A local file and a web address are dropped together; only the local file opens, which leaves
    // one document.
    data.setUrls({QUrl::fromLocalFile(path), QUrl(QStringLiteral("https://example.com/x.vnl"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Frame(), &drop);
    ASSERT_EQ(app->Template().Documents().size(), 1u);
    EXPECT_EQ(app->Template().Documents().front()->GetTitle(), "Dropped");
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Varnel Lite - v. 8.1 - Dropped");
    // The dropped file goes to the front of the recent files, as an absolute path.
    EXPECT_EQ(Profile::RecentFiles().value(0), QFileInfo(path).absoluteFilePath());
}

TEST_F(AppTest, AfterSaveAsTheChartModelFollowsTheWell) {
    Start();
    CVarnelDoc* doc = Open(QStringLiteral("Before"));
    ASSERT_NE(doc, nullptr);
    const QString oldPath = doc->GetPathName();
    // A fake clock that moves 10 forward on each call, so every measurement gets a later time.
    std::int64_t now = 1700000000;
    doc->SetClock([&now] { return now += 10; });
    doc->SetLogFilter(0, 100000);
    CChartForm* graph = FrameOf(doc)->GraphForm();
    ASSERT_NE(graph, nullptr);
    // Appends `count` measurements, then processes events and ticks the chart until both the chart
    // table and the file hold the earlier row count plus `count`.
    const auto log = [&](int count) {
        const int rows = graph->Model().table.RowCount() + count;
        for (int i = 0; i < count; ++i)
            doc->AppendMeasurement({10.0 + i, 100.0 + i, 5, 5, 5, 0, 0, false});
        return ProcessUntil([&] {
            graph->Tick();
            return graph->Model().table.RowCount() == rows &&
                   int(Records(doc->GetPathName()).size()) == rows;
        });
    };
    // The chart must finish loading before rows are counted, or the first count would be taken too
    // early.
    ASSERT_TRUE(ProcessUntil([&] { return !graph->IsLoading(); }));
    ASSERT_TRUE(log(3));

    // Before Save As, the summary's footnote names the old file.
    graph->ComputeSummary();
    ASSERT_TRUE(graph->Model().footnote.contains(oldPath));

    const QString newPath = QDir(TestScratchDir()).filePath(QStringLiteral("After.vnl"));
    // The scripted answer to the save dialog is the new path.
    TestPrompts().AnswerFile(newPath);
    ASSERT_TRUE(Frame().SendCommand(Cmd::FileSaveAs));
    ASSERT_EQ(doc->GetPathName(), QFileInfo(newPath).absoluteFilePath());
    // The footnote names the new file at once, before any new point.
    EXPECT_TRUE(graph->Model().footnote.contains(doc->GetPathName()))
        << graph->Model().footnote.toStdString();
    // These two points go to the new file only; the old file keeps its 3, as checked at the end.
    ASSERT_TRUE(log(2)); // the new well only
    EXPECT_TRUE(Frame().SendCommand(Cmd::FileClose));
    ASSERT_TRUE(ProcessUntil([&] { return app->Template().Documents().empty(); }));

    // Each well shows its own records again, whether its chart is read or rebuilt.
    for (const QString& path : {oldPath, newPath}) {
        CVarnelDoc* again = app->OpenDocumentFile(path);
        ASSERT_NE(again, nullptr);
        CChartForm* chart = FrameOf(again)->GraphForm();
        ASSERT_TRUE(ProcessUntil([&] { return !chart->IsLoading(); }));
        const std::vector<CDataPoint> records = Records(path);
        const ChartTable& table = chart->Model().table;
        ASSERT_EQ(table.RowCount(), int(records.size())) << path.toStdString();
        // Table rows count from 1; column 1 holds the direction and column 2 the velocity.
        for (int r = 1; r <= table.RowCount(); ++r) {
            EXPECT_EQ(table.Data(r, 1), records[std::size_t(r - 1)].direction);
            EXPECT_EQ(table.Data(r, 2), records[std::size_t(r - 1)].velocity);
        }
        EXPECT_EQ(again->Statistics().pointCount, double(records.size()));
        EXPECT_TRUE(Frame().SendCommand(Cmd::FileClose));
        ASSERT_TRUE(ProcessUntil([&] { return app->Template().Documents().empty(); }));
    }
    EXPECT_EQ(Records(oldPath).size(), 3u);
    // The chart model was saved beside the new well.
    EXPECT_TRUE(QFile::exists(ChartModelFile::NameFor(newPath)));
}

// Two wells of one name: the Window menu lists both, told apart by their files (":1" and ":2"
// would read as two windows of one well), and switches between them; cascading them leaves
// the main window as large as it was.
TEST_F(AppTest, WindowMenuListsTheWellsAndCascadeKeepsTheFrameSize) {
    Start(true);
    CVarnelDoc* first = Open(QStringLiteral("Twin"));
    // A second file with the same well name but another file name.
    const QString otherPath = QDir(TestScratchDir()).filePath(QStringLiteral("twin-b.vnl"));
    WellHeader well;
    well.wellName = QStringLiteral("Twin");
    ASSERT_TRUE(VnlFile::Create(otherPath, well, true).ok);
    CVarnelDoc* second = app->OpenDocumentFile(otherPath);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    const QString firstFile = QFileInfo(first->GetPathName()).fileName();
    // The last well opened is active, and its caption carries its file name because two wells
    // share the name.
    EXPECT_EQ(Frame().windowTitle(), "Varnel Lite - v. 8.1 - Twin (twin-b.vnl)");

    QMenu* windowMenu = nullptr;
    for (QAction* top : Frame().menuBar()->actions())
        if (top->text() == QStringLiteral("&Window"))
            windowMenu = top->menu();
    ASSERT_NE(windowMenu, nullptr);
    // Emits aboutToShow so the menu rebuilds its window items, then keeps the actions marked with
    // the "window" property.
    const auto listed = [&] {
        emit windowMenu->aboutToShow();
        std::vector<QAction*> items;
        for (QAction* a : windowMenu->actions())
            if (a->property("window").toBool())
                items.push_back(a);
        return items;
    };
    std::vector<QAction*> items = listed();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->text(), "&1 Twin (" + firstFile + ")");
    EXPECT_EQ(items[1]->text(), "&2 Twin (twin-b.vnl)");
    // The item of the active window is the checked one.
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    // Triggering the first item activates that well's window, and the title follows it.
    items[0]->trigger();
    EXPECT_EQ(FrameOf(first), Frame().ActiveChild());
    EXPECT_EQ(Frame().windowTitle(), "Varnel Lite - v. 8.1 - Twin (" + firstFile + ")");
    EXPECT_EQ(listed().size(), 2u); // rebuilt, not added to

    // Cascading must not resize the main window.
    const QSize before = Frame().size();
    EXPECT_TRUE(Frame().SendCommand(Cmd::WindowCascade));
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().size(), before);
    QStringList captions;
    for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList())
        captions << w->windowTitle();
    EXPECT_EQ(captions, (QStringList{"Twin (" + firstFile + ")", "Twin (twin-b.vnl)"}));

    // One of them closed: the other is plain "Twin" again.
    EXPECT_TRUE(app->CloseDocument(second, true));
    ASSERT_TRUE(ProcessUntil([&] { return Frame().MdiArea()->subWindowList().size() == 1; }));
    EXPECT_EQ(Frame().CaptionOf(FrameOf(first)), "Twin");
}

// Tile gives each of two wells a cell of the area in which its content fits whole: nothing
// leaves the area, so neither the area nor a window scrolls, and no content is cut. Cascade then
// brings back windows of their own comfortable size, each one title bar further down.
TEST_F(AppTest, TileFitsEveryWindowAndCascadeAfterItRestoresWholeWindows) {
    Start(true);
    // 1280 by 900, slightly narrower than two wells need side by side, so the tiled cells overlap
    // a little.
    Frame().resize(1280, 900);
    Open(QStringLiteral("East"));
    Open(QStringLiteral("West"));
    QCoreApplication::processEvents();
    QMdiArea* mdi = Frame().MdiArea();
    const QRect area = mdi->viewport()->rect();
    const auto windows = [&] { return mdi->subWindowList(QMdiArea::CreationOrder); };
    // Whole inside the area's viewport, with both the sub-window and its content at least as large
    // as their minimum size hints.
    const auto inside = [&](const QMdiSubWindow* w) {
        return area.contains(w->geometry()) &&
               w->widget()->width() >= w->widget()->minimumSizeHint().width() &&
               w->widget()->height() >= w->widget()->minimumSizeHint().height() &&
               w->width() >= w->minimumSizeHint().width() &&
               w->height() >= w->minimumSizeHint().height();
    };
    ASSERT_EQ(windows().size(), 2);

    EXPECT_TRUE(Frame().SendCommand(Cmd::WindowTileHorz));
    QCoreApplication::processEvents();
    for (const QMdiSubWindow* w : windows()) {
        EXPECT_FALSE(w->isMaximized());
        EXPECT_TRUE(inside(w)) << w->windowTitle().toStdString() << " " << w->geometry().x() << ","
                               << w->geometry().y() << " " << w->geometry().width() << "x"
                               << w->geometry().height() << " in " << area.width() << "x"
                               << area.height() << " min " << w->minimumSizeHint().width() << "x"
                               << w->minimumSizeHint().height() << " content "
                               << w->widget()->width() << "x" << w->widget()->height() << " min "
                               << w->widget()->minimumSizeHint().width() << "x"
                               << w->widget()->minimumSizeHint().height();
    }
    // Side by side; two wells need a little more than 1280 pixels, so they share a strip.
    const QRect shared = windows()[0]->geometry().intersected(windows()[1]->geometry());
    // The shared strip must cover less than a tenth of the first window.
    EXPECT_LT(shared.width() * shared.height(),
              windows()[0]->width() * windows()[0]->height() / 10);
    // Tiling puts the two windows on one row, at the same y.
    EXPECT_EQ(windows()[0]->y(), windows()[1]->y());
    EXPECT_FALSE(mdi->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(mdi->verticalScrollBar()->isVisible());

    EXPECT_TRUE(Frame().SendCommand(Cmd::WindowCascade));
    QCoreApplication::processEvents();
    const QMdiSubWindow* back = windows()[0];
    const QMdiSubWindow* front = windows()[1];
    for (const QMdiSubWindow* w : windows()) {
        EXPECT_TRUE(inside(w)) << w->windowTitle().toStdString();
        // Whole windows, not title bars: at least the size their content asks for, within
        // the area's room.
        EXPECT_GE(w->height(), std::min(w->sizeHint().height(), area.height() * 2 / 3));
        EXPECT_GE(w->width(), std::min(w->sizeHint().width(), area.width() * 2 / 3));
    }
    // Each cascaded window sits one step down and right of the one before, with the same offset in
    // x and in y.
    const QPoint step = front->pos() - back->pos();
    EXPECT_GT(step.y(), 10);
    EXPECT_EQ(step.x(), step.y());
    // The window created last ends up in front and active.
    EXPECT_EQ(mdi->activeSubWindow(), front);
}

TEST(TileCells, TheGridThatHoldsTheWindowsBest) {
    // Worked case with five windows: 1280 / 5 gives cells 256 wide, each widened to the needed
    // 300; the last would end at 1024 + 300 = 1324, past the area, so it starts at 1280 - 300 =
    // 980 instead.
    const struct {
        QSize area, need;
        int windows;
        std::vector<QRect> cells;
    } cases[] = {
        // Two wide windows side by side in a wide area; on top of each other in a tall one.
        {{1280, 840}, {600, 560}, 2, {{0, 0, 640, 840}, {640, 0, 640, 840}}},
        {{700, 1200}, {600, 560}, 2, {{0, 0, 700, 600}, {0, 600, 700, 600}}},
        // Three: two above, the third across the whole width below.
        {{1300, 1200}, {600, 560}, 3, {{0, 0, 650, 600}, {650, 0, 650, 600}, {0, 600, 1300, 600}}},
        // One window takes the area.
        {{800, 500}, {600, 560}, 1, {{0, 0, 800, 500}}},
        // Cells narrower than the windows need: they grow to it and overlap, inside the area.
        {{1280, 851}, {655, 547}, 2, {{0, 0, 655, 851}, {625, 0, 655, 851}}},
        {{1280, 851},
         {300, 547},
         5,
         {{0, 0, 300, 851},
          {256, 0, 300, 851},
          {512, 0, 300, 851},
          {768, 0, 300, 851},
          {980, 0, 300, 851}}},
        {{800, 500}, {600, 560}, 0, {}},
    };
    // TileCells is static: the grid is computed from the area size, the size one window needs and
    // the window count alone, with no frame built.
    for (const auto& c : cases)
        EXPECT_EQ(CMainFrame::TileCells(c.area, c.need, c.windows), c.cells)
            << c.area.width() << "x" << c.area.height() << " " << c.windows;
}

// ---- the child frame --------------------------------------------------------------------

TEST_F(AppTest, PaneWidthsInNormalAndGraphMode) {
    Start(true);
    CVarnelDoc* doc = Open(QStringLiteral("MW-4"));
    CChildFrame* child = FrameOf(doc);
    ASSERT_NE(child, nullptr);
    // The child frame's sub-window starts maximized.
    EXPECT_TRUE(child->parentWidget()->isMaximized());
    ASSERT_TRUE(child->HasGraphPane());
    // Splitter panes: 0 is the tracking view, 1 the read-out, 2 the graph.
    QSplitter* splitter = child->Splitter();
    // The tracking view keeps its width; the read-out takes what the window has beyond.
    const auto normal = [&] {
        const QList<int> sizes = splitter->sizes();
        EXPECT_EQ(sizes.value(0), 500);
        EXPECT_GE(sizes.value(1), 280);
        EXPECT_EQ(sizes.value(2), 0);
    };
    normal();
    EXPECT_FALSE(child->GraphForm()->isVisible());

    // In graph mode the first two panes are collapsed to 0, and the graph takes at least 600.
    EXPECT_TRUE(Frame().SendCommand(Cmd::ViewGraph));
    EXPECT_EQ(child->Mode(), CChildFrame::Graph);
    const QList<int> sizes = splitter->sizes();
    EXPECT_EQ(sizes.value(0), 0);
    EXPECT_EQ(sizes.value(1), 0);
    EXPECT_GE(sizes.value(2), 600);
    EXPECT_EQ(child->ActiveView(), child->GraphForm());
    EXPECT_TRUE(Frame().QueryCommand(Cmd::ViewGraph).checked);
    EXPECT_FALSE(Frame().QueryCommand(Cmd::ViewNormal).checked);

    // Back in normal mode the widths are those checked first, and the tracking view is active
    // again.
    EXPECT_TRUE(Frame().SendCommand(Cmd::ViewNormal));
    normal();
    EXPECT_TRUE(child->Track()->isVisible());
    EXPECT_EQ(child->ActiveView(), child->Track());
}

// F5 and F6 reach the tracking view in the graph view too, where it is hidden.
TEST_F(AppTest, VideoConfigurationIsThereInTheGraphView) {
    Start(true);
    CVarnelDoc* doc = Open(QStringLiteral("MW-5"));
    ASSERT_TRUE(FrameOf(doc)->HasGraphPane());
    EXPECT_TRUE(Frame().SendCommand(Cmd::ViewGraph));
    ASSERT_TRUE(Frame().QueryCommand(Cmd::ViewGraph).checked);
    // The commands stay enabled while the tracking view is hidden.
    for (const int id : {Cmd::VideoConfig, Cmd::SaveVideoConfig})
        EXPECT_TRUE(Frame().QueryCommand(id).enabled) << id;
}

TEST_F(AppTest, ClickingTheReadoutLeavesTheTrackingViewActive) {
    Start(true);
    CChildFrame* child = FrameOf(Open(QStringLiteral("MW-5")));
    ASSERT_NE(child, nullptr);
    // A click on the read-out must leave the tracking view active and first on the command route,
    // so that commands such as F1 still reach it.
    QTest::mouseClick(child->Readout(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(child->ActiveView(), child->Track());
    EXPECT_EQ(Frame().Route().front(), static_cast<CmdTarget*>(child->Track()));
}

// ---- the card and the compass -----------------------------------------------------------

// A well that tracks or previews keeps the card, and another well is told why it cannot have it.
TEST_F(AppTest, ABusyWellKeepsTheCard) {
    Start();
    CVarnelDoc* first = Open(QStringLiteral("First"));
    CVarnelDoc* second = Open(QStringLiteral("Second"));
    // The first well holds the card and is measuring, which makes it busy.
    app->SetCardHolder(first);
    first->SetMeasuring(true);
    // The refusal shows a message; it is accepted through the scripted prompts so nothing waits
    // for a user.
    TestPrompts().AcceptAllOkMessages();
    EXPECT_FALSE(app->MayUseVideo(second));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_EQ(TestPrompts().Messages().front(),
              "First Is Currently Tracking and/or Previewing\nYou Must Stop Tracking and "
              "Previewing, Then Close First Before Tracking/Previewing in Second");
    // The refusal leaves the holder and both windows as they were.
    EXPECT_EQ(app->CardHolder(), first);
    EXPECT_EQ(Frame().ChildFrames().size(), 2u);
    first->SetMeasuring(false);
    // The holder itself asks nothing.
    EXPECT_TRUE(app->MayUseVideo(first));
}

// A well that tracked and stopped lets go of the card: another well's F1 takes it without a
// question, and the first well's F1 takes it back once that one has stopped. Both stay open.
TEST_F(AppTest, AnIdleWellGivesTheCardUpToTheNextThatTracks) {
    Start();
    CVarnelDoc* first = Open(QStringLiteral("First"));
    CVarnelDoc* second = Open(QStringLiteral("Second"));
    CTrackView* one = FrameOf(first)->Track();
    CTrackView* two = FrameOf(second)->Track();
    // Switches tracking on and off through the view's own command, checking the holder in between;
    // the SCOPED_TRACE names the well when a check fails.
    const auto turn = [&](CTrackView* track, CVarnelDoc* doc) {
        SCOPED_TRACE(doc->GetTitle().toStdString());
        track->OnCmdMsg(Cmd::ToggleTracking);
        ASSERT_TRUE(Tracking(doc));
        EXPECT_EQ(app->CardHolder(), doc);
        track->OnCmdMsg(Cmd::ToggleTracking);
        ASSERT_FALSE(Tracking(doc));
    };
    turn(one, first);
    // After stopping, the first well keeps its video running while no other well has asked for the
    // card.
    EXPECT_TRUE(one->Run().IsVideoRunning()); // kept while nobody else wants it
    turn(two, second);
    // Once the second well has tracked, the first well's video has stopped and its run holds no
    // card.
    EXPECT_FALSE(one->Run().IsVideoRunning());
    EXPECT_EQ(one->Run().Card(), nullptr);
    turn(one, first);
    EXPECT_FALSE(two->Run().IsVideoRunning());
    // The card changed hands both times without any question.
    EXPECT_TRUE(TestPrompts().Messages().isEmpty())
        << TestPrompts().Messages().join("\n").toStdString();
    EXPECT_EQ(app->Template().Documents().size(), 2u);
}

TEST_F(AppTest, TrackingWithoutACompassOffersItsConfiguration) {
    // Automatic compass on a port path that does not exist in the scratch folder, so the compass
    // cannot become ready and its azimuth stays negative.
    Profile::WriteInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 1);
    Profile::WriteString(QStringLiteral("Compass"), QStringLiteral("ComPort"),
                         QDir(TestScratchDir()).filePath(QStringLiteral("no-such-port")));
    Start();
    CVarnelDoc* doc = Open(QStringLiteral("MW-6"));
    EXPECT_FALSE(app->CompassReady());
    EXPECT_LT(app->CompassAzimuth(), 0.0);
    // "No" answers the question whether to configure the compass again.
    TestPrompts().Answer(PromptAnswer::No);
    EXPECT_TRUE(Frame().SendCommand(Cmd::ToggleTracking));
    ASSERT_EQ(TestPrompts().Messages().size(), 1);
    EXPECT_TRUE(TestPrompts().Messages().front().startsWith("Compass Problem !\n"));
    EXPECT_TRUE(TestPrompts().Messages().front().endsWith(
        app->CompassStatusText() + "\nDo You Want to Re-Configure The Compass ?"));
    // Tracking does not start, and nobody takes the card.
    EXPECT_FALSE(Tracking(doc));
    EXPECT_EQ(app->CardHolder(), nullptr);
}

// Each window's run owns the pairing its grab thread feeds: with two wells open, the frames
// and results of the one that tracks land in its own file and read-out only, whichever
// window was opened last.
TEST_F(AppTest, FramesOfTwoWellsAreKeptApart) {
    Profile::WriteInt(QStringLiteral("Metrics"), QStringLiteral("FrameDelay"), 200);
    Start();
    CVarnelDoc* tracked = Open(QStringLiteral("Tracked"));
    CVarnelDoc* idle = Open(QStringLiteral("Idle"));
    CChildFrame* trackedFrame = FrameOf(tracked);
    ASSERT_NE(trackedFrame, nullptr);
    int idleResults = 0;
    // Counts the results handled by each well's pairing; the idle well must see none.
    QObject::connect(&FrameOf(idle)->Track()->Run().Pairing(), &FramePairing::resultHandled,
                     [&] { ++idleResults; });
    int trackedResults = 0;
    QObject::connect(&trackedFrame->Track()->Run().Pairing(), &FramePairing::resultHandled,
                     [&] { ++trackedResults; });
    trackedFrame->Track()->OnCmdMsg(Cmd::ToggleTracking);
    ASSERT_TRUE(Tracking(tracked));
    EXPECT_EQ(app->CardHolder(), tracked);
    // Waits for at least two results in the tracking well.
    ASSERT_TRUE(ProcessUntil([&] { return trackedResults >= 2; }));
    trackedFrame->Track()->OnCmdMsg(Cmd::ToggleTracking);
    EXPECT_EQ(idleResults, 0);
    EXPECT_TRUE(Records(idle->GetPathName()).empty());
    // Closing the holder forgets it and ends its grab thread before the document goes.
    EXPECT_TRUE(app->CloseDocument(tracked, true));
    EXPECT_EQ(app->CardHolder(), nullptr);
}

// ---- about, help, report font -----------------------------------------------------------

TEST_F(AppTest, SplashIsClosedByAKeyThatDoesNothingElse) {
    Start(true);
    CVarnelDoc* doc = Open(QStringLiteral("MW-7"));
    // The frame must be the active window so that the key clicks below reach it.
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    EXPECT_TRUE(Frame().SendCommand(Cmd::About));
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    // The splash is 519 by 397 and centred on the frame.
    EXPECT_EQ(splash->size(), QSize(519, 397));
    EXPECT_EQ(splash->geometry().center(), Frame().frameGeometry().center());
    // The exact release is written on the picture, as ostrane --version prints it.
    EXPECT_EQ(CSplashWnd::ReleaseText(), QStringLiteral("Release ") + kOstraneRelease);
    // The release has three dot-separated parts.
    EXPECT_EQ(QString::fromLatin1(kOstraneRelease).count(QLatin1Char('.')), 2);
    // The release area of the grabbed splash differs from the same area of the bare picture, which
    // shows the text was drawn on it.
    EXPECT_NE(splash->grab()
                  .toImage()
                  .convertToFormat(QImage::Format_RGB32)
                  .copy(CSplashWnd::kReleaseArea),
              QImage(QStringLiteral(":/pictures/splash.png"))
                  .convertToFormat(QImage::Format_RGB32)
                  .copy(CSplashWnd::kReleaseArea));
    Frame().SendCommand(Cmd::About); // at most one
    EXPECT_EQ(CSplashWnd::Current(), splash);

    // This F1 only closes the splash; tracking stays off.
    QTest::keyClick(&Frame(), Qt::Key_F1);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(Tracking(doc));
    // Without the splash the same key switches tracking on.
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == &Frame(); }));
    QTest::keyClick(&Frame(), Qt::Key_F1);
    EXPECT_TRUE(Tracking(doc));
    QTest::keyClick(&Frame(), Qt::Key_F1);
    EXPECT_FALSE(Tracking(doc));
}

// One way of looking for the manual: the paths the fake desktop can open, the scripted yes/no
// answers and file-dialog answers (nullopt cancels), the paths expected to be tried in order, the
// stored path expected afterwards, and the file that the not-found question should name.
struct HelpCase {
    const char* name;
    const char* helpFilePath;
    const char* stored;             // "HelpFile"/"FileName", or nullptr
    std::vector<const char*> opens; // files the desktop can open
    std::vector<PromptAnswer> answers;
    std::vector<std::optional<QString>> files;
    std::vector<const char*> tried;
    const char* storedAfter;
    const char* question; // the file named by the not-found question, or nullptr
};

class Help : public ::testing::TestWithParam<HelpCase> {};

TEST_P(Help, FindsTheManual) {
    const HelpCase& c = GetParam();
    if (c.stored)
        Profile::WriteString("HelpFile", "FileName", QString::fromLatin1(c.stored));
    for (const PromptAnswer a : c.answers)
        TestPrompts().Answer(a);
    for (const auto& f : c.files)
        TestPrompts().AnswerFile(f);
    QStringList tried;
    // The opener records every path tried and succeeds only for the paths in `opens`. The cases
    // show the order: the PDF in "help" beside the program, then the stored path, then a file
    // picked by the user.
    OpenHelpFile(QString::fromLatin1(c.helpFilePath), [&](const QString& path) {
        tried << path;
        return std::any_of(c.opens.begin(), c.opens.end(),
                           [&](const char* p) { return path == QLatin1String(p); });
    });
    // The expected paths are compared with the tried ones, order included.
    QStringList expected;
    for (const char* t : c.tried)
        expected << QString::fromLatin1(t);
    EXPECT_EQ(tried, expected);
    EXPECT_EQ(Profile::GetString("HelpFile", "FileName"), QString::fromLatin1(c.storedAfter));
    if (c.question)
        EXPECT_EQ(TestPrompts().Messages().value(0),
                  QStringLiteral("Ostrane Help File Not Found !\nFile: %1\nDo you want to try to "
                                 "locate the file yourself?")
                      .arg(QLatin1String(c.question)));
    else
        EXPECT_TRUE(TestPrompts().Messages().isEmpty());
}

// No viewer for the PDF, but the manual's text beside it: Help shows it inside the program,
// with its pictures, and asks nothing.
TEST(HelpInside, TheManualWithoutAViewerIsShownInTheProgram) {
    const QString bin = TestScratchDir() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin + "/help/images"));
    // An empty PDF exists, but the opener refuses every path, so the manual's markdown beside it
    // is shown instead.
    QFile(bin + "/help/ostranehelp.pdf").open(QIODevice::WriteOnly);
    QFile md(bin + "/help/manual.md");
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("# The main window\n\nOpen a well with File > Open.\n\n![A picture](images/p.png)\n");
    md.close();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(bin + "/help/images/p.png"));

    QStringList shown;
    OpenHelpFile(
        bin + "/ostrane.hlp", [](const QString&) { return false; },
        [&](const QString& markdown) {
            shown << markdown;
            return CHelpWindow::Show(markdown);
        });
    EXPECT_EQ(shown, QStringList{bin + "/help/manual.md"});
    EXPECT_TRUE(TestPrompts().Messages().isEmpty());
    CHelpWindow* window = CHelpWindow::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Browser()->toPlainText().contains("Open a well with File > Open."));
    // The picture's relative path is resolved against the markdown's folder.
    const QVariant image =
        window->Browser()->loadResource(QTextDocument::ImageResource, QUrl("images/p.png"));
    EXPECT_FALSE(image.isNull());
    window->close();
    // Running the deferred deletes destroys the closed window, so Current returns null again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CHelpWindow::Current(), nullptr);
    // Show returns false for a markdown file that does not exist.
    EXPECT_FALSE(CHelpWindow::Show(bin + "/help/none.md"));
}

// Each case's `name` becomes the name of its test.
INSTANTIATE_TEST_SUITE_P(
    App, Help,
    ::testing::Values(HelpCase{"BesideTheProgram",
                               "/opt/o/bin/Ostrane.hlp",
                               nullptr,
                               {"/opt/o/bin/help/ostranehelp.pdf"},
                               {},
                               {},
                               {"/opt/o/bin/help/ostranehelp.pdf"},
                               "/opt/o/bin/help/ostranehelp.pdf",
                               nullptr},
                      HelpCase{"OtherProgramName",
                               "/opt/o/bin/viewer.hlp",
                               nullptr,
                               {"ostranehelp.pdf"},
                               {},
                               {},
                               {"ostranehelp.pdf"},
                               "ostranehelp.pdf",
                               nullptr},
                      HelpCase{"StoredFallback",
                               "/opt/o/bin/ostrane.hlp",
                               "/home/u/manual.pdf",
                               {"/home/u/manual.pdf"},
                               {},
                               {},
                               {"/opt/o/bin/help/ostranehelp.pdf", "/home/u/manual.pdf"},
                               "/home/u/manual.pdf",
                               nullptr},
                      HelpCase{"NotFoundAnswerNo",
                               "/opt/o/bin/ostrane.hlp",
                               nullptr,
                               {},
                               {PromptAnswer::No},
                               {},
                               {"/opt/o/bin/help/ostranehelp.pdf"},
                               "",
                               "/opt/o/bin/help/ostranehelp.pdf"},
                      HelpCase{"LocatedByTheUser",
                               "/opt/o/bin/ostrane.hlp",
                               "/gone.pdf",
                               {"/found/m.pdf"},
                               {PromptAnswer::Yes},
                               {QStringLiteral("/found/m.pdf")},
                               {"/opt/o/bin/help/ostranehelp.pdf", "/gone.pdf", "/found/m.pdf"},
                               "/found/m.pdf",
                               "/opt/o/bin/help/ostranehelp.pdf"},
                      HelpCase{"LocateCancelled",
                               "/opt/o/bin/ostrane.hlp",
                               nullptr,
                               {},
                               {PromptAnswer::Yes},
                               {std::nullopt},
                               {"/opt/o/bin/help/ostranehelp.pdf"},
                               "",
                               "/opt/o/bin/help/ostranehelp.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportFontTest, DefaultsOfAnEmptyProfile) {
    // Loaded from an empty profile.
    const ReportFont f = ReportFont::Load();
    EXPECT_EQ(f.faceName, "Missing");
    EXPECT_FALSE(f.IsChosen());
    EXPECT_EQ(f.height, 16);
    EXPECT_EQ(f.weight, 0);
    EXPECT_EQ(f.pitchAndFamily, 34);
    EXPECT_EQ(f.outPrecision, 1);
}

TEST(ReportFontTest, MulDivRoundsHalvesAwayFromZero) {
    const struct {
        int a, b, c, expected;
    } cases[] = {{16, 96, 600, 3}, {-125, 96, 600, -20}, {5, 1, 2, 3},
                 {-5, 1, 2, -3},   {7, 3, 0, -1},        {0, 96, 600, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// Without a printer (or one that cannot be used) the font is chosen for the pages written to
// PDF files and pictures, at 300 dots per inch, rather than refused.
TEST_F(AppTest, ReportFontWithoutAPrinterIsForThePdfPages) {
    // Two cases: no printer at all, and a printer reported as unusable.
    for (const std::optional<PrinterInfo> printer :
         {std::optional<PrinterInfo>(), std::optional<PrinterInfo>(PrinterInfo{false, 0, 0})}) {
        services.defaultPrinter = [printer] { return printer; };
        services.screenDpi = [] { return std::pair{96, 96}; };
        Start();
        TestPrompts().Clear();
        QFont chosen(QStringLiteral("DejaVu Sans"));
        chosen.setPixelSize(32);
        TestPrompts().AnswerFont(chosen.toString());
        EXPECT_TRUE(Frame().SendCommand(Cmd::ReportFont));
        EXPECT_TRUE(TestPrompts().Messages().isEmpty());
        // 32 pixels at 96 per inch are 32 * 300 / 96 = 100 dots; the height is stored negative.
        EXPECT_EQ(ReportFont::Load().height, -100); // 32 screen pixels in 300 dots per inch
        // The application is destroyed before the next round builds a new one.
        app.reset();
    }
}

TEST_F(AppTest, ReportFontIsConvertedBetweenPrinterAndScreen) {
    services.defaultPrinter = [] {
        return std::optional<PrinterInfo>(PrinterInfo{true, 600, 600});
    };
    services.screenDpi = [] { return std::pair{96, 96}; };
    // The stored height is -125 printer dots; 125 * 96 / 600 = 20, the pixel size the font dialog
    // is shown with.
    Profile::WriteInt("RptFont", "Height", -125);
    Start();
    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPixelSize(30);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    TestPrompts().AnswerFont(chosen.toString());
    EXPECT_TRUE(Frame().SendCommand(Cmd::ReportFont));
    ASSERT_EQ(TestPrompts().Shown().size(), 1u);
    QFont shown; // the stored 125 printer dots shown in screen pixels
    ASSERT_TRUE(shown.fromString(TestPrompts().Shown().front().text));
    EXPECT_EQ(shown.pixelSize(), 20);
    const ReportFont f = ReportFont::Load();
    EXPECT_EQ(f.faceName, "DejaVu Sans");
    // 30 * 600 / 96 = 187.5, rounded away from zero to 188.
    EXPECT_EQ(f.height, -188); // 30 screen pixels at 96 per inch, in 600 printer dots per inch
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.italic, 1);
    EXPECT_EQ(f.pitchAndFamily, 34);
}

} // namespace

// The demo's own profile: the card and compass it needs, a colour and marker per series and
// the automatic capture delay the first time, and what the user changed kept on the next
// start.
TEST(Demo, ProfileIsTheDemosOwnAndKeepsAChangedStyle) {
    // OSTRANE_PROFILE is saved here and restored at the end, after the Demo object has gone with
    // the inner scope.
    const QByteArray before = qgetenv("OSTRANE_PROFILE");
    const QString folder = QDir(TestScratchDir()).filePath(QStringLiteral("demo"));
    {
        Demo demo(folder);
        const Result used = demo.UseProfile();
        ASSERT_TRUE(used.ok) << used.message.toStdString();
        // The demo's profile is Demo.ini in the given folder.
        EXPECT_EQ(Profile::Path(), QDir(folder).filePath(QStringLiteral("Demo.ini")));
        EXPECT_EQ(StoredVidCardType(), int(VceCardType));
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Compass"), QStringLiteral("Automatic"), 0), 1);
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("R"), 0), 200);
        EXPECT_NE(Profile::GetInt(QStringLiteral("Direction"), QStringLiteral("Style"), 3),
                  Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("Style"), 3));
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Metrics"), QStringLiteral("AutoDelay"), -1), 1);
        Profile::WriteInt(QStringLiteral("Velocity"), QStringLiteral("Style"), 9);
        Profile::WriteInt(QStringLiteral("Velocity"), QStringLiteral("R"), 7);
        Profile::WriteInt(QStringLiteral("Metrics"), QStringLiteral("AutoDelay"), 0);
        // A second UseProfile keeps the values changed since the first.
        ASSERT_TRUE(demo.UseProfile().ok);
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("Style"), 3), 9);
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Velocity"), QStringLiteral("R"), 0), 7);
        EXPECT_EQ(Profile::GetInt(QStringLiteral("Metrics"), QStringLiteral("AutoDelay"), -1), 0);
    }
    qputenv("OSTRANE_PROFILE", before);
}

// The demo's compass turns; the scene learns how, so that its flow keeps its true direction.
// The turning goes with the simulator, and one left by a killed demo goes at the next start.
TEST(Demo, TheSceneFollowsTheSimulatedCompassWhileItRuns) {
    const QByteArray before = qgetenv("OSTRANE_PROFILE");
    const QString folder = QDir(TestScratchDir()).filePath(QStringLiteral("demo-turning"));
    {
        Demo demo(folder);
        ASSERT_TRUE(demo.UseProfile().ok);
        // A turning left on, as if a killed demo had left it; the next UseProfile switches it off.
        StoreSimulatedTurning({true, 10.0, 1.0, 1}); // stale
        ASSERT_TRUE(demo.UseProfile().ok);
        EXPECT_FALSE(ReadSimulatorSettings().turning.on);
        // StartCompass stores the turning: on, from heading 45 at 0.5 degrees a second, started
        // within a minute of now.
        const Result started = demo.StartCompass();
        ASSERT_TRUE(started.ok) << started.message.toStdString();
        const SimulatedTurning turning = ReadSimulatorSettings().turning;
        EXPECT_TRUE(turning.on);
        EXPECT_EQ(turning.heading, 45.0);
        EXPECT_EQ(turning.degreesPerSecond, 0.5);
        EXPECT_NEAR(turning.epochMs, QDateTime::currentMSecsSinceEpoch(), 60000);
        // StopCompass switches the turning off again.
        demo.StopCompass();
        EXPECT_FALSE(ReadSimulatorSettings().turning.on);
    }
    qputenv("OSTRANE_PROFILE", before);
}
