#pragma once

#include "document/AzimuthSource.h"

class CCompass;

// The compass model as the document's azimuth source: the document corrects its reading by
// the well's magnetic declination. The model is not owned and must outlive the adapter.
class CompassAzimuth final : public IAzimuthSource {
public:
    explicit CompassAzimuth(CCompass& compass) : m_compass(&compass) {}
    double GetAzimuth() override;
    QString StatusText() const override;
    bool NeedsReading() const override;

private:
    CCompass* m_compass;
};

// The Yes/No question the host asks when tracking is switched on while the compass is not
// usable: "Compass Problem !" with the compass's status and an offer to configure it (Yes
// runs the compass configuration). Tracking does not start either way.
QString CompassProblemQuestion(CCompass& compass);
