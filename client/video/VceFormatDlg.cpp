/*
 * Builds a form over the caller's VCE_CONFIG, filled from the record on construction. Auto Crop
 * asks the library and shows its answer only in the crop boxes. accept writes every widget back,
 * so until then the record is untouched and leaving with Escape keeps the old values.
 */
#include "video/VceFormatDlg.h"

#include "framework/Prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

VceFormatDlg::VceFormatDlg(VCE_CONFIG& config, QWidget* parent)
    : QDialog(parent), m_config(config) {
    setWindowTitle(QStringLiteral("VCE Format"));
    auto* form = new QFormLayout(this);
    m_signal = new QComboBox(this);
    // Item data holds the value written back; any nonzero signal type selects S-Video.
    m_signal->addItem(QStringLiteral("Composite"), 0);
    m_signal->addItem(QStringLiteral("S-Video"), 1);
    m_signal->setCurrentIndex(config.signalType ? 1 : 0);
    form->addRow(QStringLiteral("Signal Type"), m_signal);
    m_channel = new QSpinBox(this);
    m_channel->setRange(0, 3);
    m_channel->setValue(config.inputChannel);
    form->addRow(QStringLiteral("Input Channel"), m_channel);

    const char* controlNames[] = {"Brightness", "Contrast", "Saturation", "Hue"};
    const int controlValues[] = {config.brightness, config.contrast, config.saturation, config.hue};
    for (int i = 0; i < 4; ++i) {
        m_controls[i] = new QSpinBox(this);
        // Hue alone may go negative (-128 to 255); the other three take 0 to 255.
        m_controls[i]->setRange(i == 3 ? -128 : 0, 255);
        m_controls[i]->setValue(controlValues[i]);
        form->addRow(QString::fromLatin1(controlNames[i]), m_controls[i]);
    }
    const char* cropNames[] = {"X Offset", "X Active", "Y Offset", "Y Active"};
    for (int i = 0; i < 4; ++i) {
        m_crop[i] = new QSpinBox(this);
        m_crop[i]->setRange(0, VCE_MAX_WIDTH);
        form->addRow(QString::fromLatin1(cropNames[i]), m_crop[i]);
    }
    LoadCrop();

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* autoCrop =
        buttons->addButton(QStringLiteral("Auto Crop"), QDialogButtonBox::ActionRole);
    // Close has the accept role, so it runs accept and keeps the edits; it is also the default
    // button for Enter.
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    autoCrop->setObjectName(QStringLiteral("AutoCrop"));
    close->setDefault(true);
    connect(autoCrop, &QPushButton::clicked, this, &VceFormatDlg::AutoCrop);
    connect(buttons, &QDialogButtonBox::accepted, this, &VceFormatDlg::accept);
    form->addRow(buttons);
}

void VceFormatDlg::LoadCrop() {
    m_crop[0]->setValue(m_config.crop.xOffset);
    m_crop[1]->setValue(m_config.crop.xActive);
    m_crop[2]->setValue(m_config.crop.yOffset);
    m_crop[3]->setValue(m_config.crop.yActive);
}

void VceFormatDlg::AutoCrop() {
    std::int16_t block[10] = {};
    // The library gets the record's current output height, not a fixed one; on failure the error
    // text is shown and the boxes keep their values.
    block[2] = m_config.crop.yPixels;
    const std::uint16_t status = VCE_autoCrop(block);
    if (status != VCE_OK) {
        ShowError(QString::fromLatin1(VCE_errorString(status)));
        return;
    }
    m_crop[0]->setValue(block[0]);
    m_crop[1]->setValue(block[1]);
    m_crop[2]->setValue(block[3]);
    m_crop[3]->setValue(block[4]);
}

void VceFormatDlg::accept() {
    m_config.signalType = m_signal->currentData().toInt();
    m_config.inputChannel = m_channel->value();
    m_config.brightness = m_controls[0]->value();
    m_config.contrast = m_controls[1]->value();
    m_config.saturation = m_controls[2]->value();
    m_config.hue = m_controls[3]->value();
    // The boxes allow up to VCE_MAX_WIDTH; each value is narrowed to 16 bits for the record.
    m_config.crop.xOffset = static_cast<std::int16_t>(m_crop[0]->value());
    m_config.crop.xActive = static_cast<std::int16_t>(m_crop[1]->value());
    m_config.crop.yOffset = static_cast<std::int16_t>(m_crop[2]->value());
    m_config.crop.yActive = static_cast<std::int16_t>(m_crop[3]->value());
    QDialog::accept();
}
