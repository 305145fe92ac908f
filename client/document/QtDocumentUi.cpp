/*
 * Provides the document's well and data editors as modal Qt dialogs parented to the active window,
 * and shows a wait cursor.
 */
#include "document/QtDocumentUi.h"

#include "document/DataLoader.h"
#include "document/EditDataDlg.h"
#include "document/WellCnfgDlg.h"

#include <QApplication>
#include <QCursor>

std::optional<WellHeader> QtDocumentUi::EditWell(const WellHeader& initial) {
    CWellCnfgDlg dialog(initial, QApplication::activeWindow());
    // A cancelled dialog gives no header, so the caller keeps the one it had.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Values();
}

bool QtDocumentUi::EditData(CDataLoader& points) {
    CEditDataDlg dialog(points, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void QtDocumentUi::BeginWait() {
    // Qt stacks override cursors, so each BeginWait needs a matching EndWait.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtDocumentUi::EndWait() {
    QApplication::restoreOverrideCursor();
}
