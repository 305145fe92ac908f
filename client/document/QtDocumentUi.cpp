#include "document/QtDocumentUi.h"

#include "document/DataLoader.h"
#include "document/EditDataDlg.h"
#include "document/WellCnfgDlg.h"

#include <QApplication>
#include <QCursor>

std::optional<WellHeader> CQtDocumentUi::EditWell(const WellHeader& initial) {
    CWellCnfgDlg dialog(initial, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Values();
}

bool CQtDocumentUi::EditData(CDataLoader& points) {
    CEditDataDlg dialog(points, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void CQtDocumentUi::BeginWait() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CQtDocumentUi::EndWait() {
    QApplication::restoreOverrideCursor();
}

void InstallQtDocumentUi() {
    static CQtDocumentUi ui;
    SetDocumentUi(&ui);
}
