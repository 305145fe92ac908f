#pragma once

#include "document/DocumentUi.h"

// The document's dialogs as Qt widgets; the composition root installs one with SetDocumentUi.
class QtDocumentUi final : public IDocumentUi {
public:
    std::optional<WellHeader> EditWell(const WellHeader& initial) override;
    bool EditData(CDataLoader& points) override;
    void BeginWait() override;
    void EndWait() override;
};
