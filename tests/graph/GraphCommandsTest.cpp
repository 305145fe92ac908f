/*
 * Tests GraphCommands, which attaches to a Document and answers the document's command routing for
 * the four series toggles and for Print and Print Preview. RecordingView keeps every hint and
 * object the document relays to its views. This lets each test check that an executed command
 * reaches the panes as Hint::Command(id). Fixture builds the document, the view and the commands,
 * and passes a lambda that reads graphOn, so a test can switch the graph off after construction.
 * The last test destroys the document and the commands in both orders.
 */
#include "graph/core/GraphCommands.h"
#include "graph/core/GraphUi.h"

#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "framework/View.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// One update as the view received it: the hint and the object sent with it.
struct Heard {
    Hint hint;
    HintObject object;
};

class RecordingView : public View {
public:
    void OnUpdate(View*, Hint hint, const HintObject& object) override {
        heard.push_back({hint, object});
    }
    // Returns only the hints, in arrival order, so whole sequences can be compared with one
    // expectation.
    std::vector<Hint> Numbers() const {
        std::vector<Hint> n;
        for (const Heard& h : heard)
            n.push_back(h.hint);
        return n;
    }
    std::vector<Heard> heard;
};

// A document with the graph's commands attached, as the child frame composes them.
struct Fixture {
    // The view is attached here so that every command executed on doc reaches OnUpdate.
    Fixture() { view.SetDocument(&doc); }
    // The document is the only target, so any answer must come from the GraphCommands attached to
    // it.
    CommandState Query(int id) { return CommandRoute::Query({&doc}, id); }

    Document doc;
    RecordingView view;
    // Members are built in declaration order, so doc and graphOn exist before commands attaches to
    // doc. The lambda reads graphOn on every call.
    bool graphOn = true;
    GraphCommands commands{doc, [this] { return graphOn; }};
};

} // namespace

// A series starts checked. The first execute hides it and sends object 0; the second shows it
// again and sends object 1. The object is therefore whether the series is shown after the command.
TEST(GraphCommands, ASeriesCommandFlipsItsSeriesAndSaysWhetherItIsShown) {
    const struct {
        int id;
        int series;
    } cases[] = {{Cmd::GraphDirection, GraphCommands::Direction},
                 {Cmd::GraphVelocity, GraphCommands::Velocity},
                 {Cmd::GraphMarkers, GraphCommands::Markers},
                 {Cmd::GraphParticleCount, GraphCommands::ParticleCount}};
    for (const auto& c : cases) {
        // A fresh Fixture for each case keeps one series' toggles from affecting the next.
        Fixture f;
        EXPECT_TRUE(f.Query(c.id).checked) << c.id;
        ASSERT_TRUE(f.doc.OnCmdMsg(c.id)) << c.id;
        EXPECT_TRUE(f.commands.IsSeriesHidden(c.series)) << c.id;
        EXPECT_FALSE(f.Query(c.id).checked) << c.id;
        ASSERT_TRUE(f.doc.OnCmdMsg(c.id));
        ASSERT_EQ(f.view.Numbers(), (std::vector<Hint>{Hint::Command(c.id), Hint::Command(c.id)}));
        EXPECT_EQ(std::get<int>(f.view.heard[0].object), 0);
        EXPECT_EQ(std::get<int>(f.view.heard[1].object), 1);
        for (int other = 0; other < 4; ++other)
            EXPECT_FALSE(f.commands.IsSeriesHidden(other)) << c.id << " " << other;
    }
}

TEST(GraphCommands, WithoutAGraphEverySeriesIsDisabledAndUnmarked) {
    Fixture f;
    // With no graph, the commands still claim each id as handled, but disabled and unchecked.
    // Execute returns false and no hint reaches the view.
    f.graphOn = false;
    for (int id :
         {Cmd::GraphDirection, Cmd::GraphVelocity, Cmd::GraphMarkers, Cmd::GraphParticleCount}) {
        const CommandState ui = f.Query(id);
        EXPECT_TRUE(ui.handled) << id;
        EXPECT_FALSE(ui.enabled) << id;
        EXPECT_FALSE(ui.checked) << id;
        EXPECT_FALSE(CommandRoute::Execute({&f.doc}, id)) << id;
    }
    EXPECT_TRUE(f.view.heard.empty());
}

TEST(GraphCommands, PrintTakesTheChoiceOfTheSelectionDialog) {
    Fixture f;
    // Without a dialog the stored choice is printed.
    ASSERT_TRUE(f.doc.OnCmdMsg(Cmd::Print));
    EXPECT_EQ(f.commands.PrintSelection(), GraphCommands::Summary);

    // Chooser answers the print dialog with whatever choice holds; an empty optional acts as
    // Cancel.
    struct Chooser final : IGraphUi {
        std::optional<int> choice = GraphCommands::SummaryAndGraph;
        std::optional<int> ChoosePrint(int) override { return choice; }
    } ui;
    std::optional<int>& choice = ui.choice;
    // SetGraphUi returns the interface it replaces; it is restored below so nothing outside this
    // test keeps a pointer to the local chooser.
    IGraphUi* const previous = SetGraphUi(&ui);
    ASSERT_TRUE(f.doc.OnCmdMsg(Cmd::PrintPreview));
    EXPECT_EQ(f.commands.PrintSelection(), GraphCommands::SummaryAndGraph);
    choice.reset(); // Cancel prints nothing and keeps the choice
    ASSERT_TRUE(f.doc.OnCmdMsg(Cmd::Print));
    EXPECT_EQ(f.commands.PrintSelection(), GraphCommands::SummaryAndGraph);
    // The cancelled Print sends no hint, so only the first Print and the Preview appear.
    EXPECT_EQ(f.view.Numbers(),
              (std::vector<Hint>{Hint::Command(Cmd::Print), Hint::Command(Cmd::PrintPreview)}));
    // Printing stays possible without a graph (the summary needs none).
    f.graphOn = false;
    // Print stays enabled with graphOn false.
    EXPECT_TRUE(f.Query(Cmd::Print).enabled);
    EXPECT_EQ(SetGraphUi(previous), &ui);
    // Back on the stand-in: the choice kept stands and the panes are told.
    ASSERT_TRUE(f.doc.OnCmdMsg(Cmd::Print));
    EXPECT_EQ(f.commands.PrintSelection(), GraphCommands::SummaryAndGraph);
    EXPECT_EQ(f.view.Numbers(),
              (std::vector<Hint>{Hint::Command(Cmd::Print), Hint::Command(Cmd::PrintPreview),
                                 Hint::Command(Cmd::Print)}));
}

// Destroying the commands first detaches them, so the document no longer claims their ids.
// Destroying the document first leaves the commands working with no view to notify.
TEST(GraphCommands, TheDocumentAndTheCommandsMayGoInEitherOrder) {
    {
        Document doc;
        auto commands = std::make_unique<GraphCommands>(doc, [] { return true; });
        commands.reset();
        EXPECT_FALSE(doc.OnCmdMsg(Cmd::GraphVelocity)); // the document no longer asks them
        EXPECT_FALSE(CommandRoute::Query({&doc}, Cmd::Print).handled);
    }
    auto doc = std::make_unique<Document>();
    GraphCommands commands(*doc, [] { return true; });
    doc.reset();
    EXPECT_TRUE(commands.OnCmdMsg(Cmd::GraphVelocity)); // nobody to tell, nothing breaks
    EXPECT_TRUE(commands.IsSeriesHidden(GraphCommands::Velocity));
}
