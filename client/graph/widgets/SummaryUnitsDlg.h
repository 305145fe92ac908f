#pragma once

#include "graph/core/VelocityUnits.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// "Summary Units": the units of the summary's velocity rows (US ft/day or metric m/day) and
// a borehole correction factor of the user's own. OK refuses a factor it cannot use, with a
// message, and stays open; the caller stores the units.
class SummaryUnitsDlg : public QDialog {
    Q_OBJECT
public:
    explicit SummaryUnitsDlg(const VelocityUnits& units, QWidget* parent = nullptr);

    VelocityUnits Units() const { return m_units; }

    QComboBox* UnitsBox() const { return m_system; }
    QLineEdit* FactorEdit() const { return m_factor; }

    void accept() override;

    static inline const QString kBadFactor =
        QStringLiteral("The aquifer factor must be a number above 1 and at most 100, or empty.");

private:
    VelocityUnits m_units;
    QComboBox* m_system = nullptr;
    QLineEdit* m_factor = nullptr;
};

// Shows the dialog over `parent` with the profile's units and stores them on OK.
void EditSummaryUnits(QWidget* parent);
