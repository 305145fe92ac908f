#pragma once

#include "graph/core/GraphUi.h"

#include <QWidget>

#include <functional>

// The graph's dialogs as Qt widgets; the composition root installs one at start-up.
class QtGraphUi final : public IGraphUi {
public:
    // `parent` names the window the dialogs belong to (may return null).
    explicit QtGraphUi(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}
    // The dialog starts on "Print Summary" whatever was chosen before.
    std::optional<int> ChoosePrint(int stored) override;

private:
    std::function<QWidget*()> m_parent;
};
