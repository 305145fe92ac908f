/*
 * Runs the dialog modally and, only when it is accepted, returns the mode, port and manual azimuth
 * it ended with.
 */
#include "compass/QtCompassUi.h"

#include "compass/ConfigCompassDlg.h"

std::optional<CCompass::Settings> QtCompassUi::EditSettings(CCompass& compass) {
    CConfigCompassDlg dialog(compass, m_parent ? m_parent() : nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CCompass::Settings{dialog.GetMode(), dialog.GetPortName(), dialog.GetManualAzimuth()};
}
