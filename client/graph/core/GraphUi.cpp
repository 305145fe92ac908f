#include "graph/core/GraphUi.h"

#include "framework/UiSlot.h"

namespace {
// Used while nothing is installed: no dialog, the stored choice stands.
class NoGraphUi final : public IGraphUi {
public:
    std::optional<int> ChoosePrint(int stored) override { return stored; }
};

NoGraphUi g_none;
UiSlot<IGraphUi> g_ui(g_none);
} // namespace

IGraphUi& GraphUi() {
    return g_ui.Get();
}

IGraphUi* SetGraphUi(IGraphUi* ui) {
    return g_ui.Set(ui);
}
