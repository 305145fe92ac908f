#pragma once

#include <QDialog>

class QButtonGroup;

// "Select Video Capture Card": one radio button per card type. The caller sets the value
// (the stored card type; -1 checks none) before showing it; OK with no button checked asks
// for one and keeps the dialog open.
class CVidCardSelect : public QDialog {
    Q_OBJECT
public:
    explicit CVidCardSelect(QWidget* parent = nullptr);

    void SetValue(int value);
    int Value() const { return m_value; }

    void accept() override;

private:
    QButtonGroup* m_group;
    int m_value = -1;
};
