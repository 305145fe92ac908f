#include "compass/CompassUi.h"

#include "framework/UiSlot.h"

namespace {
// Used while nothing is installed: the dialog is cancelled at once.
class NoCompassUi final : public ICompassUi {
public:
    std::optional<CCompass::Settings> EditSettings(CCompass&) override { return std::nullopt; }
};

NoCompassUi g_none;
UiSlot<ICompassUi> g_ui(g_none);
} // namespace

ICompassUi& CompassUi() {
    return g_ui.Get();
}

ICompassUi* SetCompassUi(ICompassUi* ui) {
    return g_ui.Set(ui);
}
