/*
 * Passes the azimuth source calls on to the compass model and builds the text of the question
 * asked when the compass cannot be used.
 */
#include "run/CompassAzimuth.h"

#include "compass/Compass.h"

double CompassAzimuth::GetAzimuth() {
    return m_compass->GetAzimuth();
}

QString CompassAzimuth::StatusText() const {
    return m_compass->GetStatusText();
}

bool CompassAzimuth::NeedsReading() const {
    return m_compass->IsAutomatic();
}

QString CompassProblemQuestion(CCompass& compass) {
    return QStringLiteral("Compass Problem !\n") + compass.GetStatusText() +
           QStringLiteral("\nDo You Want to Re-Configure The Compass ?");
}
