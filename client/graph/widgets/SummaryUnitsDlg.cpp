/*
 * Lets the user pick the unit system of the summary's velocity rows and an optional own borehole
 * correction factor, editing a copy of the VelocityUnits passed in. The constructor fills a combo
 * box and a line edit from that copy. accept() checks the factor and only then writes both choices
 * back into the copy. EditSummaryUnits loads the stored units, runs the dialog modally and stores
 * the copy only when the dialog was accepted.
 */
#include "graph/widgets/SummaryUnitsDlg.h"

#include "framework/Prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

SummaryUnitsDlg::SummaryUnitsDlg(const VelocityUnits& units, QWidget* parent)
    : QDialog(parent), m_units(units) {
    setWindowTitle(QStringLiteral("Summary Units"));
    auto* form = new QFormLayout;
    m_system = new QComboBox(this);
    m_system->addItems({QStringLiteral("US (ft/day)"), QStringLiteral("metric (m/day)")});
    // Index 0 is the US entry and 1 the metric one; accept() reads the same mapping back.
    m_system->setCurrentIndex(units.metric ? 1 : 0);
    form->addRow(QStringLiteral("&Units:"), m_system);
    m_factor = new QLineEdit(this);
    m_factor->setPlaceholderText(QStringLiteral("none"));
    if (units.ownFactor)
        m_factor->setText(Velocity::FactorText(*units.ownFactor));
    form->addRow(QStringLiteral("Own aquifer &factor:"), m_factor);
    auto* note = new QLabel(
        QStringLiteral("Water flows faster in the well than in the aquifer around it. The "
                       "velocity in the well divided by the borehole correction factor (usually "
                       "2 to 4) is the velocity in the aquifer. The summary shows factors 2, 3 "
                       "and 4, and your own factor as a fourth row."),
        this);
    note->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SummaryUnitsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SummaryUnitsDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void SummaryUnitsDlg::accept() {
    // A blank field means no own factor and is always accepted. Any other text must parse; if it
    // does not, the dialog warns, selects the text for retyping and stays open with m_units
    // untouched.
    const QString text = m_factor->text().trimmed();
    std::optional<double> factor;
    if (!text.isEmpty()) {
        factor = VelocityUnits::ParseFactor(text);
        if (!factor) {
            ShowMessage(kBadFactor, PromptIcon::Warning);
            m_factor->setFocus();
            m_factor->selectAll();
            return;
        }
    }
    // Only reached with a valid or empty factor, so the stored units never hold a rejected value.
    m_units.metric = m_system->currentIndex() == 1;
    m_units.ownFactor = factor;
    QDialog::accept();
}

void EditSummaryUnits(QWidget* parent) {
    // The dialog's copy of the units is written back only on OK; Cancel leaves the stored units as
    // they were.
    SummaryUnitsDlg dialog(VelocityUnits::Load(), parent);
    if (dialog.exec() == QDialog::Accepted)
        dialog.Units().Store();
}
