/*
 * Exercises the document/view layer through small test types. TestDocument registers command
 * handlers in its constructor and records the path it saves to. TestView counts initial updates
 * and keeps a Heard entry for each hint it receives, and Frame owns views. The tests drive
 * UpdateAllViews, CommandRoute over an ordered list of command targets, the recent-file list in
 * Profile, DocTemplate opening and closing, and SaveModified. Prompt answers are queued through
 * TestPrompts before the call that asks, since the scripted service hands them out in order.
 */
#include "framework/CommandIds.h"
#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/Profile.h"
#include "framework/View.h"

#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One recorded OnUpdate call: the sender, the hint, and the integer carried by the hint object, or
// -1 when the object carries none.
struct Heard {
    View* sender;
    Hint hint;
    int value;
};

class TestDocument : public Document {
public:
    // WellConfig always runs. ExportLog has an update function, so it is enabled only while
    // canExport is true, and ADisabledCommandDoesNotRun depends on that.
    TestDocument() {
        OnCommand(Cmd::WellConfig, [this] { ++wellConfigs; });
        OnCommand(
            Cmd::ExportLog, [this] { ++exports; },
            [this](CommandState& ui) { ui.Enable(canExport); });
    }
    // Records the path and then defers to the base class, so the save tests can see which path a
    // Yes answer saved to while the base still does the saving.
    bool OnSaveDocument(const QString& path) override {
        savedTo = path;
        return Document::OnSaveDocument(path);
    }
    int wellConfigs = 0;
    int exports = 0;
    bool canExport = false;
    QString savedTo;
};

class TestView : public View {
public:
    void OnInitialUpdate() override { ++initialUpdates; }
    // Every hint is stored, including ones whose object holds no int; the -1 fallback marks that
    // case.
    void OnUpdate(View* sender, Hint hint, const HintObject& object) override {
        hints.push_back({sender, hint, HintValue<int>(object, -1)});
    }
    int initialUpdates = 0;
    std::vector<Heard> hints;
};

// A bare command target that owns its views. Clearing the list destroys them, and a destroyed view
// detaches itself from its document.
struct Frame : CmdTarget {
    std::vector<std::unique_ptr<TestView>> views;
};

} // namespace

// The sender is skipped, so a hears nothing from the first broadcast while b and c each get the
// value 42.
TEST(DocView, HintsReachEveryViewButTheSender) {
    TestDocument doc;
    TestView a, b, c;
    a.SetDocument(&doc);
    b.SetDocument(&doc);
    c.SetDocument(&doc);
    doc.UpdateAllViews(&a, DocHint::NewDataPoint, 42);
    ASSERT_TRUE(a.hints.empty());
    ASSERT_EQ(b.hints.size(), 1u);
    EXPECT_EQ(b.hints[0].sender, &a);
    EXPECT_EQ(b.hints[0].hint, DocHint::NewDataPoint);
    EXPECT_EQ(b.hints[0].value, 42);
    ASSERT_EQ(c.hints.size(), 1u);
    // With a null sender every view is called, a included. The command hint carries no integer
    // object, so a records the -1 fallback.
    doc.UpdateAllViews(nullptr, Hint::Command(650));
    EXPECT_EQ(a.hints.size(), 1u);
    EXPECT_EQ(a.hints[0].value, -1);
}

// Closer destroys second from inside its own OnUpdate. The broadcast must carry on without calling
// the destroyed view, whose destructor takes it off the document's list.
TEST(DocView, AViewThatLeavesDuringAHintIsNotCalledAgain) {
    TestDocument doc;
    auto first = std::make_unique<TestView>();
    auto second = std::make_unique<TestView>();
    first->SetDocument(&doc);
    second->SetDocument(&doc);

    struct Closer : View {
        std::unique_ptr<TestView>* victim = nullptr;
        void OnUpdate(View*, Hint, const HintObject&) override { victim->reset(); }
    } closer;
    closer.SetDocument(&doc);
    closer.victim = &second;
    doc.UpdateAllViews(nullptr, Hint::Command(1));
    EXPECT_EQ(first->hints.size(), 1u);
    // The two left are first and closer; second left the list when its unique_ptr was reset.
    EXPECT_EQ(doc.Views().size(), 2u);
}

// Detachment works from both sides. A view destroyed at the end of the block leaves the document's
// list, and destroying the document clears the document pointer of the views still attached.
TEST(DocView, ViewsDetachWhenEitherSideGoes) {
    auto doc = std::make_unique<TestDocument>();
    TestView kept;
    {
        TestView gone;
        gone.SetDocument(doc.get());
        kept.SetDocument(doc.get());
        EXPECT_EQ(doc->Views().size(), 2u);
    }
    EXPECT_EQ(doc->Views().size(), 1u);
    doc.reset();
    EXPECT_EQ(kept.GetDocument(), nullptr);
}

TEST(DocView, CommandsRouteFromViewToApplication) {
    TestDocument doc;
    TestView view;
    view.SetDocument(&doc);
    Frame frame;
    CmdTarget app;
    int viewF3 = 0, frameNormal = 0, appExit = 0;
    frame.OnCommand(
        Cmd::ViewNormal, [&] { ++frameNormal; }, [](CommandState& ui) { ui.SetCheck(); });
    app.OnCommand(Cmd::AppExit, [&] { ++appExit; });
    app.OnCommand(Cmd::WellConfig, [] { FAIL() << "the document comes before the application"; });
    // The order of this vector is the routing order. The first target with a handler takes the
    // command, so an earlier target shadows a later one for the same id.
    const std::vector<CmdTarget*> route{&view, &doc, &frame, &app};

    EXPECT_TRUE(CommandRoute::Execute(route, Cmd::WellConfig));
    EXPECT_EQ(doc.wellConfigs, 1);
    EXPECT_TRUE(CommandRoute::Execute(route, Cmd::ViewNormal));
    EXPECT_TRUE(CommandRoute::Execute(route, Cmd::AppExit));
    EXPECT_EQ(frameNormal, 1);
    EXPECT_EQ(appExit, 1);

    // The view takes the command when it handles it itself.
    view.OnCommand(Cmd::WellConfig, [&] { ++viewF3; });
    // Once the view registers WellConfig itself, it comes first on the route, and the document's
    // counter stays at 1.
    EXPECT_TRUE(CommandRoute::Execute(route, Cmd::WellConfig));
    EXPECT_EQ(viewF3, 1);
    EXPECT_EQ(doc.wellConfigs, 1);

    // Nobody handles Cut: it shows disabled and does nothing.
    const CommandState cut = CommandRoute::Query(route, Cmd::EditCut);
    EXPECT_FALSE(cut.handled);
    EXPECT_FALSE(cut.enabled);
    EXPECT_FALSE(CommandRoute::Execute(route, Cmd::EditCut));

    // Check state comes from the handler's update function.
    EXPECT_TRUE(CommandRoute::Query(route, Cmd::ViewNormal).checked);
}

// A document's path enters the recent-file list unless its program keeps the list out of it.
TEST(DocView, RecentFilesTakeThePathUnlessKeptOut) {
    // With default settings, setting the path alone is enough to put it into the profile's
    // recent-file list.
    Document kept;
    kept.SetPathName(QStringLiteral("/wells/a.vnl"));
    EXPECT_EQ(Profile::RecentFiles(), QStringList{QStringLiteral("/wells/a.vnl")});
    Document headless;
    // Keeping the list out still lets the title follow the file name of the path, but the recent
    // list stays as it was.
    headless.SetRecentFilesKept(false);
    headless.SetPathName(QStringLiteral("/wells/b.vnl"));
    EXPECT_EQ(headless.GetTitle(), QStringLiteral("b.vnl"));
    EXPECT_EQ(Profile::RecentFiles(), QStringList{QStringLiteral("/wells/a.vnl")});
}

// The update function reads canExport on each query, so flipping the field changes both Query and
// Execute without registering again.
TEST(DocView, ADisabledCommandDoesNotRun) {
    TestDocument doc;
    const std::vector<CmdTarget*> route{&doc};
    EXPECT_FALSE(CommandRoute::Query(route, Cmd::ExportLog).enabled);
    EXPECT_FALSE(CommandRoute::Execute(route, Cmd::ExportLog));
    doc.canExport = true;
    EXPECT_TRUE(CommandRoute::Query(route, Cmd::ExportLog).enabled);
    EXPECT_TRUE(CommandRoute::Execute(route, Cmd::ExportLog));
    EXPECT_EQ(doc.exports, 1);
}

// The frame factory builds a Frame with two views and ties the frame's view list to the document's
// closing signal. When it returns false, the template does not keep the document it just made.
TEST(DocView, TemplateMakesDocumentFrameAndViewsAndClosesThem) {
    std::vector<std::unique_ptr<Frame>> frames;
    bool frameFails = false;
    DocTemplate tmpl([] { return std::make_unique<TestDocument>(); },
                     [&](Document& doc) {
                         if (frameFails)
                             return false;
                         auto f = std::make_unique<Frame>();
                         for (int i = 0; i < 2; ++i) {
                             f->views.push_back(std::make_unique<TestView>());
                             f->views.back()->SetDocument(&doc);
                         }
                         QObject::connect(&doc, &Document::closing,
                                          [f = f.get()] { f->views.clear(); });
                         frames.push_back(std::move(f));
                         return true;
                     });
    // An empty path makes a new document, and each of its two views gets exactly one
    // OnInitialUpdate.
    Document* doc = tmpl.OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->views[0]->initialUpdates, 1);
    EXPECT_EQ(frames[0]->views[1]->initialUpdates, 1);

    // With the factory failing, OpenDocumentFile returns null and the template still holds only
    // the first document.
    frameFails = true;
    EXPECT_EQ(tmpl.OpenDocumentFile({}), nullptr);
    EXPECT_EQ(tmpl.Documents().size(), 1u);

    // A modified document asks first; No closes without saving.
    doc->SetTitle("Well 7");
    doc->SetModifiedFlag();
    // The question text is built from the title set above. Closing also emits closing, which
    // empties the frame's views and so detaches them.
    TestPrompts().Answer(PromptAnswer::No);
    EXPECT_TRUE(tmpl.CloseDocument(doc));
    EXPECT_EQ(TestPrompts().Messages(), QStringList{"Save changes to Well 7?"});
    EXPECT_TRUE(tmpl.Documents().empty());
    EXPECT_TRUE(frames[0]->views.empty());
}

TEST(DocView, SaveModifiedYesSavesToThePath) {
    TestDocument doc;
    // The title is the path's file name. An unmodified document returns true without asking, so no
    // answer is queued for the first SaveModified.
    doc.SetPathName("/tmp/w.vnl", false);
    EXPECT_EQ(doc.GetTitle(), "w.vnl");
    EXPECT_TRUE(doc.SaveModified()); // not modified: no question
    doc.SetModifiedFlag();
    TestPrompts().Answer(PromptAnswer::Yes);
    // Yes saves through OnSaveDocument to the stored path, and afterwards the document no longer
    // reports itself modified.
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(doc.savedTo, "/tmp/w.vnl");
    EXPECT_FALSE(doc.IsModified());
}

// A relayed command and the document's own hints are two kinds: even a command id equal to a
// hint's number is not that hint.
TEST(DocView, ARelayedCommandIsNeverADocumentHint) {
    TestDocument doc;
    TestView view;
    view.SetDocument(&doc);
    // The command id used here is the number of DocHint::NewDataPoint, which the expected 100
    // below shows. It still arrives only as CommandId with Own None, while the real hint has Own
    // set and CommandId 0.
    doc.UpdateAllViews(nullptr, Hint::Command(static_cast<int>(DocHint::NewDataPoint)));
    doc.UpdateAllViews(nullptr, DocHint::NewDataPoint);
    ASSERT_EQ(view.hints.size(), 2u);
    EXPECT_EQ(view.hints[0].hint.Own(), DocHint::None);
    EXPECT_EQ(view.hints[0].hint.CommandId(), 100);
    EXPECT_FALSE(view.hints[0].hint == DocHint::NewDataPoint);
    EXPECT_EQ(view.hints[1].hint.Own(), DocHint::NewDataPoint);
    EXPECT_EQ(view.hints[1].hint.CommandId(), 0);
}
