/*
 * Reads every graph setting from the profile, each part falling back to its own defaults when
 * nothing usable is stored.
 */
#include "graph/core/GraphSettings.h"

GraphSettings GraphSettings::Load() {
    GraphSettings s;
    s.font = ChartFontSettings::Load();
    s.background = LoadBackgroundColor();
    for (CGraphItem& item : s.items)
        item.Load();
    s.hideBelowResolution = LoadBelowResolutionHidden();
    s.reportFont = ReportFont::Load();
    s.units = VelocityUnits::Load();
    return s;
}
