#pragma once

#include "graph/core/GraphSettings.h"

// The graph panes' settings in the profile: the store the application's child frame (and a
// test standing in for it) hands each pane.
class ProfileGraphSettings final : public IGraphSettingsStore {
public:
    GraphSettings Load() const override { return GraphSettings::Load(); }
    void StoreSeries(const CGraphItem& item) override { item.Save(); }
    void StoreBelowResolutionHidden(bool hidden) override { SaveBelowResolutionHidden(hidden); }
};
