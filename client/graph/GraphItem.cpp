/*
 * Stores each chart column's drawing settings, and the hidden flag of points below resolution, in
 * profile sections named after them. Load clamps what it reads to values the chart can draw.
 */
#include "graph/GraphItem.h"

#include "framework/Profile.h"
#include "graph/PointStyles.h"

namespace {
int Byte(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
} // namespace

void CGraphItem::Load() {
    // A size the chart cannot draw (0, negative, huge) falls back to the default.
    const int stored = Profile::GetInt(name, QStringLiteral("Size"), 4);
    size = stored >= 1 && stored <= 100 ? stored : 4;
    style = PointStyles::Valid(Profile::GetInt(name, QStringLiteral("Style"), 3));
    // Each stored channel is clamped to 0..255 before Rgb packs it, so a hand-edited 300 becomes
    // 255.
    color = Rgb(Byte(Profile::GetInt(name, QStringLiteral("R"), 0)),
                Byte(Profile::GetInt(name, QStringLiteral("G"), 0)),
                Byte(Profile::GetInt(name, QStringLiteral("B"), 0)));
    hidden = Profile::GetInt(name, QStringLiteral("Hidden"), 0) != 0;
}

void CGraphItem::Save() const {
    Profile::WriteInt(name, QStringLiteral("Size"), int(size));
    Profile::WriteInt(name, QStringLiteral("Style"), style);
    // Red is the low byte, green the next and blue the third: color 0xFF8040 stores R 64, G 128, B
    // 255.
    Profile::WriteInt(name, QStringLiteral("R"), int(color & 0xFF));
    Profile::WriteInt(name, QStringLiteral("G"), int((color >> 8) & 0xFF));
    Profile::WriteInt(name, QStringLiteral("B"), int((color >> 16) & 0xFF));
    Profile::WriteInt(name, QStringLiteral("Hidden"), hidden ? 1 : 0);
}

void CGraphItem::SetHidden(bool hide) {
    // The change is written at once, so it outlives the session without a later Save.
    hidden = hide;
    Save();
}

namespace {
// This flag has its own section, apart from the four column items.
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
