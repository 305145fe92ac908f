#pragma once

#include "devices/VceTools.h"

#include <QDialog>

class QComboBox;
class QSpinBox;

// VCE_Tools' format dialog box over the card's record: input, picture controls and the crop
// of the active picture, which "Auto Crop" lets the library find. "Close" keeps the edits.
class VceFormatDlg : public QDialog {
    Q_OBJECT
public:
    VceFormatDlg(VCE_CONFIG& config, QWidget* parent = nullptr);

    void accept() override;
    void AutoCrop();

private:
    void LoadCrop();

    VCE_CONFIG& m_config;
    QComboBox* m_signal;
    QSpinBox* m_channel;
    QSpinBox* m_controls[4];
    QSpinBox* m_crop[4];
};
