/*
 * Builds the well configuration dialog from a WellHeader and, on OK, checks each field before
 * keeping the result that Values() returns. A text longer than the padded length of the header is
 * refused with a warning. The declination must parse as a number and lie within the declination
 * limit. m_values holds the initial header until an accept passes every check, so a cancelled or
 * refused dialog gives back what it was given.
 */
#include "document/WellCnfgDlg.h"

#include "document/TypedNumber.h"
#include "framework/Prompts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
QLineEdit* MakeEdit(const QString& name, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

CWellCnfgDlg::CWellCnfgDlg(const WellHeader& initial, QWidget* parent)
    : QDialog(parent), m_values(initial) {
    setWindowTitle(QStringLiteral("Well Configuration"));
    m_name = MakeEdit(QStringLiteral("wellName"), initial.wellName, this);
    m_depth = MakeEdit(QStringLiteral("depth"), initial.depth, this);
    m_date = MakeEdit(QStringLiteral("date"), initial.date, this);
    // Fifteen significant digits in 'g' form show -10 as "-10" and -10.25 as "-10.25", with no
    // trailing zeros.
    m_declination = MakeEdit(QStringLiteral("declination"),
                             QString::number(initial.declination, 'g', 15), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Well Name:"), this), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Depth:"), this), 1, 0);
    grid->addWidget(m_depth, 1, 1);
    // An empty label fills the third column of the depth row, which the name and date edits span.
    grid->addWidget(new QLabel(QString(), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Date:"), this), 2, 0);
    grid->addWidget(m_date, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Magnetic\nDeclination:"), this), 3, 0);
    grid->addWidget(m_declination, 3, 1);
    auto* help = new QLabel(QStringLiteral("Enter actual Magnetic Declination. Ostrane will "
                                           "calculate true north. Example: If Magnetic "
                                           "Declination is 10 W, enter -10"),
                            this);
    help->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CWellCnfgDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CWellCnfgDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(help);
    layout->addWidget(buttons);
}

bool CWellCnfgDlg::TakeText(QLineEdit* edit, QString& into) {
    // The encoder pads a shorter text with spaces up to kPaddedLength (64), so 64 characters is
    // the most a field may hold: 64 is kept and 65 is refused. The count is of UTF-16 units, as
    // QString::size() gives.
    if (edit->text().size() > VnlFormat::kPaddedLength) {
        ShowMessage(QStringLiteral("Please enter no more than %1 characters.")
                        .arg(VnlFormat::kPaddedLength),
                    PromptIcon::Warning);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    into = edit->text();
    return true;
}

void CWellCnfgDlg::accept() {
    // This is a fresh header, copied into m_values only after every field passes, so an earlier
    // refusal never leaves half-updated values.
    WellHeader v;
    if (!TakeText(m_date, v.date) || !TakeText(m_name, v.wellName) || !TakeText(m_depth, v.depth))
        return;
    if (!ParseTypedNumber(m_declination->text(), v.declination)) {
        ShowMessage(QStringLiteral("Please enter a number."), PromptIcon::Warning);
        m_declination->setFocus();
        return;
    }
    // Both bounds are inclusive, which matches the reader refusing only an absolute value above
    // the limit: -360 is accepted, -360.5 is refused.
    if (v.declination < -VnlFormat::kDeclinationLimit ||
        v.declination > VnlFormat::kDeclinationLimit) {
        ShowMessage(QStringLiteral("Magnetic Declination Must Be Between -360 and 360"));
        m_declination->setFocus();
        return;
    }
    m_values = v;
    QDialog::accept();
}
