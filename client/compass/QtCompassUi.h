#pragma once

#include "compass/CompassUi.h"

#include <QWidget>

#include <functional>

// The compass's dialog as a Qt widget (CConfigCompassDlg); the application installs one at
// start-up.
class QtCompassUi final : public ICompassUi {
public:
    // `parent` names the window the dialog belongs to (may return null).
    explicit QtCompassUi(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}
    std::optional<CCompass::Settings> EditSettings(CCompass& compass) override;

private:
    std::function<QWidget*()> m_parent;
};
