#include "graph/core/GraphUi.h"

#include <atomic>

namespace {
// Used while nothing is installed: no dialog, the stored choice stands.
class NoGraphUi final : public IGraphUi {
public:
    std::optional<int> ChoosePrint(int stored) override { return stored; }
};

NoGraphUi g_none;
std::atomic<IGraphUi*> g_ui{nullptr};
} // namespace

IGraphUi& GraphUi() {
    IGraphUi* ui = g_ui.load();
    return ui ? *ui : g_none;
}

IGraphUi* SetGraphUi(IGraphUi* ui) {
    return g_ui.exchange(ui);
}
