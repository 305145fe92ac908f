#pragma once

#include <QDialog>

class CVidCap;
class QComboBox;

// "Select Video Driver": the listed capture drivers, one line each ("name (version)"); OK
// stores the chosen list position under "Video" / "DriverID" (-1 with none chosen).
class CVidDrvrCnfgDlg : public QDialog {
    Q_OBJECT
public:
    explicit CVidDrvrCnfgDlg(const CVidCap& capture, QWidget* parent = nullptr);

    QComboBox* DriverList() const { return m_list; }
    void accept() override;

private:
    QComboBox* m_list;
};
