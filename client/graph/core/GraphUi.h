#pragma once

#include <optional>

// The graph's dialogs that its core asks for. The core has no widgets: the composition root
// installs the Qt side, tests install doubles.
class IGraphUi {
public:
    virtual ~IGraphUi() = default;
    // The print selection dialog ("Print"): the choice (see GraphCommands::Printed), or
    // nothing when it was cancelled. `stored` is the choice the document keeps.
    virtual std::optional<int> ChoosePrint(int stored) = 0;
};

// The installed dialogs; never null. While nothing is installed (the command line, tests)
// a stand-in answers every question with the stored choice, so printing goes on as chosen
// before.
IGraphUi& GraphUi();
// Installs (not owned; nullptr goes back to the stand-in). Returns the previous one (null
// when it was the stand-in).
IGraphUi* SetGraphUi(IGraphUi* ui);
