#pragma once

#include "document/VnlFormat.h"

#include <QDialog>

class QLineEdit;

// "Well Configuration": the name, date, depth and magnetic declination of the well.
class CWellCnfgDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWellCnfgDlg(const WellHeader& initial, QWidget* parent = nullptr);

    // The values after OK.
    WellHeader Values() const { return m_values; }

    // Checks the fields in the order date, well name, depth, declination; the dialog stays
    // open on the first one that is refused.
    void accept() override;

private:
    bool TakeText(QLineEdit* edit, QString& into);

    QLineEdit* m_name = nullptr;
    QLineEdit* m_depth = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_declination = nullptr;
    WellHeader m_values;
};
