/*
 * Builds the Print dialog as three exclusive radio buttons and reports the checked one as a
 * PrintChoice; Ask runs it modally and returns nothing on Cancel.
 */
#include "graph/widgets/MyPrintDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QVBoxLayout>

CMyPrintDlg::CMyPrintDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Print"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // The doubled ampersand shows as one ampersand rather than marking a shortcut letter.
    const QString texts[] = {QStringLiteral("Print Summary"), QStringLiteral("Print Graph"),
                             QStringLiteral("Print Summary && Graph")};
    const int ids[] = {kSummaryId, kGraphId, kBothId};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QRadioButton(texts[i], this);
        // Each button's object name is its control id as text, so the Print Graph button is named
        // "1062".
        m_buttons[i]->setObjectName(QString::number(ids[i]));
        group->addButton(m_buttons[i], ids[i]);
        layout->addWidget(m_buttons[i]);
    }
    m_buttons[0]->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Ids follow kSummaryId in order, so 1062 gives index 1, the graph button; any id outside 1061 to
// 1063 gives null.
QRadioButton* CMyPrintDlg::Button(int id) const {
    const int index = id - kSummaryId;
    return index >= 0 && index < 3 ? m_buttons[index] : nullptr;
}

// The index of the checked button (0 summary, 1 graph, 2 both) goes to PrintPlan::FromValue;
// Summary comes back if no button is checked.
PrintChoice CMyPrintDlg::Choice() const {
    for (int i = 0; i < 3; ++i)
        if (m_buttons[i]->isChecked())
            return PrintPlan::FromValue(i);
    return PrintChoice::Summary;
}

std::optional<PrintChoice> CMyPrintDlg::Ask(QWidget* parent) {
    CMyPrintDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}
