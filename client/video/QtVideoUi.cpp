/*
 * Opens the card dialogs on the caller's window: the two format dialogs run modally and report
 * true only when accepted, while the VCE-PRO panel opens modeless and is returned to the card.
 */
#include "video/QtVideoUi.h"

#include "video/MrtFormatDlg.h"
#include "video/VceFormatDlg.h"
#include "video/VceProDialog.h"

bool QtVideoUi::EditMrtFormat(QObject* parent, VPP_CONFIG& config) {
    // A parent that is not a widget casts to null, which makes the dialog top-level.
    MrtFormatDlg dialog(config, qobject_cast<QWidget*>(parent));
    return dialog.exec() == QDialog::Accepted;
}

bool QtVideoUi::EditVceFormat(QObject* parent, VCE_CONFIG& config) {
    VceFormatDlg dialog(config, qobject_cast<QWidget*>(parent));
    return dialog.exec() == QDialog::Accepted;
}

IVceProPanel* QtVideoUi::OpenVceProPanel(CVceProCard& card, const VceProPanelValues& values,
                                         QObject* parent) {
    auto* dialog = new CVceProDialog(card, values, qobject_cast<QWidget*>(parent));
    dialog->show();
    return dialog;
}
