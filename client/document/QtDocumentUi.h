#pragma once

#include "document/DocumentUi.h"

// The document's dialogs as Qt widgets; the application installs one at start-up.
class QtDocumentUi final : public IDocumentUi {
public:
    std::optional<WellHeader> EditWell(const WellHeader& initial) override;
    bool EditData(CDataLoader& points) override;
    void BeginWait() override;
    void EndWait() override;
};

// Installs the Qt dialogs for the whole program.
void InstallQtDocumentUi();
