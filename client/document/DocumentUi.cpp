#include "document/DocumentUi.h"

#include "document/DataLoader.h"

#include "framework/UiSlot.h"

namespace {
// Used while nothing is installed (command-line programs): every dialog is cancelled.
class NoDocumentUi final : public IDocumentUi {
public:
    std::optional<WellHeader> EditWell(const WellHeader&) override { return std::nullopt; }
    bool EditData(CDataLoader& points) override {
        while (points.RemoveHead()) {
        }
        return false;
    }
};

NoDocumentUi g_none;
UiSlot<IDocumentUi> g_ui(g_none);
} // namespace

IDocumentUi& DocumentUi() {
    return g_ui.Get();
}

IDocumentUi* SetDocumentUi(IDocumentUi* ui) {
    return g_ui.Set(ui);
}
