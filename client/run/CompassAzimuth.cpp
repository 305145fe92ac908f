#include "run/CompassAzimuth.h"

#include "compass/Compass.h"
#include "framework/Prompts.h"

double CompassAzimuth::GetAzimuth() {
    return m_compass->GetAzimuth();
}

QString CompassAzimuth::StatusText() const {
    return m_compass->GetStatusText();
}

void ShowCompassProblem(CCompass& compass) {
    if (AskYesNo(QStringLiteral("Compass Problem !\n") + compass.GetStatusText() +
                 QStringLiteral("\nDo You Want to Re-Configure The Compass ?")))
        compass.ShowConfiguration();
}
