#include "video/VideoUi.h"

#include "framework/UiSlot.h"

namespace {
// Used while nothing is installed (command-line programs): every dialog is cancelled, which
// leaves the record as it was, and there is no panel.
class NoVideoUi final : public IVideoUi {
public:
    bool EditMrtFormat(QObject*, VPP_CONFIG&) override { return false; }
    bool EditVceFormat(QObject*, VCE_CONFIG&) override { return false; }
    IVceProPanel* OpenVceProPanel(CVceProCard&, const VceProPanelValues&, QObject*) override {
        return nullptr;
    }
};

NoVideoUi g_none;
UiSlot<IVideoUi> g_ui(g_none);
} // namespace

IVideoUi& VideoUi() {
    return g_ui.Get();
}

IVideoUi* SetVideoUi(IVideoUi* ui) {
    return g_ui.Set(ui);
}
