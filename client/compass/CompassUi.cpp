#include "compass/CompassUi.h"

#include <atomic>

namespace {
// Used while nothing is installed: the dialog is cancelled at once.
class NoCompassUi final : public ICompassUi {
public:
    std::optional<CCompass::Settings> EditSettings(CCompass&) override { return std::nullopt; }
};

NoCompassUi g_none;
std::atomic<ICompassUi*> g_ui{nullptr};
} // namespace

ICompassUi& CompassUi() {
    ICompassUi* ui = g_ui.load();
    return ui ? *ui : g_none;
}

ICompassUi* SetCompassUi(ICompassUi* ui) {
    return g_ui.exchange(ui);
}
