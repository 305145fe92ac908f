#include "compass/CompassUi.h"

#include <atomic>

namespace {
std::atomic<ICompassUi*> g_ui{nullptr};
} // namespace

ICompassUi* CompassUi() {
    return g_ui.load();
}

ICompassUi* SetCompassUi(ICompassUi* ui) {
    return g_ui.exchange(ui);
}
