#pragma once

#include "compass/Compass.h"

#include <optional>

// The compass's dialog. The compass model has no widgets: the application installs the Qt
// dialog (InstallCompassDialog), tests install doubles.
class ICompassUi {
public:
    virtual ~ICompassUi() = default;
    // The configuration dialog on `compass`; nothing when it was cancelled.
    virtual std::optional<CCompass::Settings> EditSettings(CCompass& compass) = 0;
};

// The installed dialog, or null (command-line programs: ShowConfiguration shows nothing).
ICompassUi* CompassUi();
// Installs (not owned; nullptr removes). Returns the previous one.
ICompassUi* SetCompassUi(ICompassUi* ui);
