#pragma once

#include "compass/Compass.h"

#include <optional>

// The compass's dialog. The compass model has no widgets: the application installs the Qt
// dialog (QtCompassUi), tests install doubles.
class ICompassUi {
public:
    virtual ~ICompassUi() = default;
    // The configuration dialog on `compass`; nothing when it was cancelled.
    virtual std::optional<CCompass::Settings> EditSettings(CCompass& compass) = 0;
};

// The installed dialog; without one (command-line programs) every configuration is cancelled.
ICompassUi& CompassUi();
// Installs (not owned; nullptr goes back to none). Returns the previous one.
ICompassUi* SetCompassUi(ICompassUi* ui);
