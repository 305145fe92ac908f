#include "document/DocumentUi.h"

#include "document/DataLoader.h"

#include <atomic>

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
std::atomic<IDocumentUi*> g_ui{nullptr};
} // namespace

IDocumentUi& DocumentUi() {
    IDocumentUi* ui = g_ui.load();
    return ui ? *ui : g_none;
}

IDocumentUi* SetDocumentUi(IDocumentUi* ui) {
    return g_ui.exchange(ui);
}
