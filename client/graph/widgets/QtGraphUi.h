#pragma once

#include "graph/core/GraphUi.h"

#include <QWidget>

#include <functional>

// The graph's dialogs as Qt widgets; the application installs one at start-up.
class QtGraphUi final : public IGraphUi {
public:
    // `parent` names the window the dialogs belong to (may return null).
    explicit QtGraphUi(std::function<QWidget*()> parent = {}) : m_parent(std::move(parent)) {}
    std::optional<int> ChoosePrint() override;

private:
    std::function<QWidget*()> m_parent;
};
