#include "video/VideoUi.h"

#include <atomic>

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
std::atomic<IVideoUi*> g_ui{nullptr};
} // namespace

IVideoUi& VideoUi() {
    IVideoUi* ui = g_ui.load();
    return ui ? *ui : g_none;
}

IVideoUi* SetVideoUi(IVideoUi* ui) {
    return g_ui.exchange(ui);
}
