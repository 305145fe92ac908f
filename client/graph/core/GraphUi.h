#pragma once

#include <optional>

// The graph's dialogs that its core asks for. The core has no widgets: the application
// installs the Qt side, tests install doubles.
class IGraphUi {
public:
    virtual ~IGraphUi() = default;
    // The print selection dialog ("Print"): the choice (see GraphCommands::Printed), or
    // nothing when it was cancelled.
    virtual std::optional<int> ChoosePrint() = 0;
};

// The installed dialogs, or null (without them the stored print choice is used).
IGraphUi* GraphUi();
// Installs (not owned; nullptr removes). Returns the previous one.
IGraphUi* SetGraphUi(IGraphUi* ui);
