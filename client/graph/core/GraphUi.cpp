#include "graph/core/GraphUi.h"

#include <atomic>

namespace {
std::atomic<IGraphUi*> g_ui{nullptr};
} // namespace

IGraphUi* GraphUi() {
    return g_ui.load();
}

IGraphUi* SetGraphUi(IGraphUi* ui) {
    return g_ui.exchange(ui);
}
