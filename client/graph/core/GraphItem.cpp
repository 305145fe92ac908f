#include "graph/core/GraphItem.h"

#include "framework/Profile.h"
#include "graph/core/PointStyles.h"

namespace {
int Byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
} // namespace

namespace {
// Without a stored style each series gets its own marker and colour, so that the four can be
// told apart: blue circles, red stars, green diamonds, grey crosses.
struct SeriesDefault {
    int style;
    int r, g, b;
};
SeriesDefault DefaultOf(int series) {
    static const SeriesDefault defaults[] = {
        {4, 0, 0, 200}, {3, 200, 0, 0}, {6, 0, 140, 0}, {1, 110, 110, 110}};
    return series >= 1 && series <= 4 ? defaults[series - 1] : SeriesDefault{3, 0, 0, 0};
}
} // namespace

void CGraphItem::Load() {
    const SeriesDefault d = DefaultOf(series);
    // A size the chart cannot draw (0, negative, huge) falls back to the default.
    const int stored = Profile::GetInt(name, QStringLiteral("Size"), 4);
    size = stored >= 1 && stored <= 100 ? stored : 4;
    style = PointStyles::Valid(Profile::GetInt(name, QStringLiteral("Style"), d.style));
    color = Rgb(Byte(Profile::GetInt(name, QStringLiteral("R"), d.r)),
                Byte(Profile::GetInt(name, QStringLiteral("G"), d.g)),
                Byte(Profile::GetInt(name, QStringLiteral("B"), d.b)));
    hidden = Profile::GetInt(name, QStringLiteral("Hidden"), 0) != 0;
}

void CGraphItem::Save() const {
    Profile::WriteInt(name, QStringLiteral("Size"), int(size));
    Profile::WriteInt(name, QStringLiteral("Style"), style);
    Profile::WriteInt(name, QStringLiteral("R"), int(color & 0xFF));
    Profile::WriteInt(name, QStringLiteral("G"), int((color >> 8) & 0xFF));
    Profile::WriteInt(name, QStringLiteral("B"), int((color >> 16) & 0xFF));
    Profile::WriteInt(name, QStringLiteral("Hidden"), hidden ? 1 : 0);
}

namespace {
const QString kBelowResolution = QStringLiteral("Below Resolution");
} // namespace

bool LoadBelowResolutionHidden() {
    return Profile::GetInt(kBelowResolution, QStringLiteral("Hidden"), 0) != 0;
}

void SaveBelowResolutionHidden(bool hidden) {
    Profile::WriteInt(kBelowResolution, QStringLiteral("Hidden"), hidden ? 1 : 0);
}

GraphItems MakeGraphItems() {
    return {CGraphItem(1, QStringLiteral("Direction"), false),
            CGraphItem(2, QStringLiteral("Velocity"), true),
            CGraphItem(3, QStringLiteral("Markers"), false),
            CGraphItem(4, QStringLiteral("Particle Count"), false)};
}
