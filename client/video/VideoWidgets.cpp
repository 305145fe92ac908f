/*
 * Plugs the Qt format dialogs and the VCE-PRO panel into the card libraries' handler hooks, and
 * unplugs them again by setting empty handlers.
 */
#include "video/VideoWidgets.h"

#include "video/MrtFormatDlg.h"
#include "video/VceFormatDlg.h"
#include "video/VceProDialog.h"

void InstallVideoWidgets() {
    VPP_setFormatDialogHandler([](QObject* parent, VPP_CONFIG& config) {
        // A parent that is not a widget gives a dialog with no parent. Only an Accepted result
        // reports the record as edited.
        MrtFormatDlg dialog(config, qobject_cast<QWidget*>(parent));
        return dialog.exec() == QDialog::Accepted;
    });
    VCE_setFormatDialogHandler([](QObject* parent, VCE_CONFIG& config) {
        VceFormatDlg dialog(config, qobject_cast<QWidget*>(parent));
        return dialog.exec() == QDialog::Accepted;
    });
    CVceProCard::SetPanelFactory(OpenVceProDialog);
}

void RemoveVideoWidgets() {
    VPP_setFormatDialogHandler({});
    VCE_setFormatDialogHandler({});
    CVceProCard::SetPanelFactory({});
}
