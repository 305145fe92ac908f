#pragma once

#include "devices/MrtToolkit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QScrollBar;
class QSpinBox;

// The MRT toolkit's "Image Format" dialog over the card's record: crop limits and output
// size of the detected standard, interlacing, flash and trigger, signal type, colour setting
// (only the allowed ones) and the picture controls. OK keeps the edits in the record.
class MrtFormatDlg : public QDialog {
    Q_OBJECT
public:
    MrtFormatDlg(VPP_CONFIG& config, QWidget* parent = nullptr);

    void accept() override;

private:
    void Load();
    void SetDefaultCrop();
    VPP_CROP& Crop();

    VPP_CONFIG& m_config;
    QSpinBox* m_xOffset;
    QSpinBox* m_yOffset;
    QSpinBox* m_xActive;
    QSpinBox* m_yActive;
    QSpinBox* m_xPixels;
    QSpinBox* m_yPixels;
    QCheckBox* m_interlaced;
    QCheckBox* m_flash;
    QCheckBox* m_trigger;
    QLineEdit* m_standard;
    QComboBox* m_signal;
    QComboBox* m_color;
    QScrollBar* m_controls[4];
};
