/*
 * Builds a form over a VPP_CONFIG held by reference, with each widget given a numeric object name.
 * Load fills the form from the record, and only accept writes back, so Cancel leaves the record
 * untouched. The crop fields edit the ntsc or pal crop chosen by the record's videoStandard at
 * that moment, and accept then sets the standard from the detected signal. Colour choices come
 * from the record's enable flags.
 */
#include "video/MrtFormatDlg.h"

#include "devices/PackedDib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// One colour setting: the toolkit's format code, its label, and a pointer to the VPP_CONFIG flag
// that says whether the card allows it.
struct ColorChoice {
    int code;
    const char* text;
    std::int32_t VPP_CONFIG::*allowed;
};
// The combo box lists the allowed entries in this order.
const ColorChoice kColors[] = {
    {PackedDib::Grey16, "16 gray levels", &VPP_CONFIG::gray16Enable},
    {PackedDib::Grey256, "256 gray levels", &VPP_CONFIG::gray256Enable},
    {PackedDib::Color256, "256 colors", &VPP_CONFIG::color256Enable},
    {PackedDib::Color32k, "32k colors", &VPP_CONFIG::color32kEnable},
    {PackedDib::Color64k, "64k colors", &VPP_CONFIG::color64kEnable},
    {PackedDib::Color16M, "16M colors", &VPP_CONFIG::color16MEnable},
    {PackedDib::Color32bit, "32bit colors", &VPP_CONFIG::color32bitEnable},
};

// A spin box from 0 to maximum with the given text as its object name; QSpinBox clamps every value
// later set into that range.
QSpinBox* NumberField(QWidget* parent, const char* id, int maximum) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(id));
    box->setRange(0, maximum);
    return box;
}
} // namespace

MrtFormatDlg::MrtFormatDlg(VPP_CONFIG& config, QWidget* parent)
    : QDialog(parent), m_config(config) {
    setWindowTitle(QStringLiteral("Image Format"));
    auto* layout = new QVBoxLayout(this);

    auto* crop = new QGroupBox(QStringLiteral("Crop limits :"), this);
    auto* cropForm = new QFormLayout(crop);
    cropForm->addRow(QStringLiteral("X offset"), m_xOffset = NumberField(this, "406", 767));
    cropForm->addRow(QStringLiteral("Y offset"), m_yOffset = NumberField(this, "405", 575));
    cropForm->addRow(QStringLiteral("X active"), m_xActive = NumberField(this, "402", 768));
    cropForm->addRow(QStringLiteral("Y active"), m_yActive = NumberField(this, "403", 576));
    auto* defaults = new QPushButton(QStringLiteral("Default"), this);
    defaults->setObjectName(QStringLiteral("350"));
    cropForm->addRow(defaults);
    layout->addWidget(crop);

    auto* size = new QGroupBox(QStringLiteral("Output size :"), this);
    auto* sizeForm = new QFormLayout(size);
    sizeForm->addRow(QStringLiteral("X pixels"), m_xPixels = NumberField(this, "310", 768));
    sizeForm->addRow(QStringLiteral("Y pixels"), m_yPixels = NumberField(this, "311", 576));
    layout->addWidget(size);

    m_interlaced = new QCheckBox(QStringLiteral("Interlaced"), this);
    m_interlaced->setObjectName(QStringLiteral("404"));
    m_flash = new QCheckBox(QStringLiteral("Flash"), this);
    m_flash->setObjectName(QStringLiteral("315"));
    m_trigger = new QCheckBox(QStringLiteral("External Trigger"), this);
    m_trigger->setObjectName(QStringLiteral("314"));
    layout->addWidget(m_interlaced);
    layout->addWidget(m_flash);
    layout->addWidget(m_trigger);

    auto* form = new QFormLayout;
    m_standard = new QLineEdit(this);
    m_standard->setObjectName(QStringLiteral("353"));
    m_standard->setReadOnly(true);
    form->addRow(QStringLiteral("Video Standard"), m_standard);
    m_signal = new QComboBox(this);
    m_signal->setObjectName(QStringLiteral("407"));
    // The item data 0 and 1 are the signalType values that accept reads back through currentData.
    m_signal->addItem(QStringLiteral("Composite"), 0);
    m_signal->addItem(QStringLiteral("S-Video"), 1);
    form->addRow(QStringLiteral("Signal Type"), m_signal);
    m_color = new QComboBox(this);
    m_color->setObjectName(QStringLiteral("312"));
    // Only formats whose enable flag is nonzero are listed, so the record's outputFormat may be
    // missing from the list.
    for (const auto& choice : kColors)
        if (m_config.*choice.allowed)
            m_color->addItem(QString::fromLatin1(choice.text), choice.code);
    form->addRow(QStringLiteral("Color Setting"), m_color);
    layout->addLayout(form);

    auto* controls = new QGridLayout;
    const char* labels[] = {"B", "C", "S", "H"};
    for (int i = 0; i < 4; ++i) {
        m_controls[i] = new QScrollBar(Qt::Horizontal, this);
        m_controls[i]->setObjectName(QString::number(301 + i));
        // The first three bars run 0 to 255; the fourth, H (hue in the record), runs -128 to 127.
        m_controls[i]->setRange(i == 3 ? -128 : 0, i == 3 ? 127 : 255);
        auto* value = new QLabel(this);
        value->setObjectName(QString::number(305 + i));
        // The label is set only on a change, so a value equal to the bar's starting minimum (0, or
        // -128 for H) leaves it blank after Load.
        connect(m_controls[i], &QScrollBar::valueChanged, value,
                [value](int v) { value->setNum(v); });
        controls->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), i, 0);
        controls->addWidget(m_controls[i], i, 1);
        controls->addWidget(value, i, 2);
    }
    layout->addLayout(controls);
    auto* picture = new QLabel(QStringLiteral("Drag frame to crop image"), this);
    picture->setObjectName(QStringLiteral("408"));
    layout->addWidget(picture);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &MrtFormatDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MrtFormatDlg::reject);
    connect(defaults, &QPushButton::clicked, this, &MrtFormatDlg::SetDefaultCrop);
    layout->addWidget(buttons);
    // Runs last, after every widget, including the colour list, exists.
    Load();
}

VPP_CROP& MrtFormatDlg::Crop() {
    // Standard 1 selects the PAL crop; every other value, 2 included, selects the NTSC crop.
    return m_config.videoStandard == 1 ? m_config.pal : m_config.ntsc;
}

void MrtFormatDlg::Load() {
    // Only the detected signal is shown here; the record's own videoStandard still chooses the
    // crop being edited.
    const int detected = VPP_detectedStandard();
    m_standard->setText(detected == VPP_SIGNAL_PAL    ? QStringLiteral(" PAL")
                        : detected == VPP_SIGNAL_NTSC ? QStringLiteral(" NTSC")
                                                      : QStringLiteral(" No signal"));
    const VPP_CROP& crop = Crop();
    m_xOffset->setValue(crop.xOffset);
    m_yOffset->setValue(crop.yOffset);
    m_xActive->setValue(crop.xActive);
    m_yActive->setValue(crop.yActive);
    m_xPixels->setValue(crop.xPixels);
    m_yPixels->setValue(crop.yPixels);
    m_interlaced->setChecked(crop.interlaced != 0);
    m_flash->setChecked(m_config.flash != 0);
    m_trigger->setChecked(m_config.extTrig != 0);
    m_signal->setCurrentIndex(m_config.signalType ? 1 : 0);
    // findData gives -1 when the format is not offered, which clears the selection; accept then
    // keeps the record's format.
    m_color->setCurrentIndex(m_color->findData(m_config.outputFormat));
    m_controls[0]->setValue(m_config.brightness);
    m_controls[1]->setValue(m_config.contrast);
    m_controls[2]->setValue(m_config.saturation);
    m_controls[3]->setValue(m_config.hue);
}

void MrtFormatDlg::SetDefaultCrop() {
    // The default crop covers the standard's full active area from the origin and leaves the
    // output size as it is.
    const bool pal = m_config.videoStandard == 1;
    m_xOffset->setValue(0);
    m_yOffset->setValue(0);
    m_xActive->setValue(pal ? VPP_MAX_WIDTH_PAL : VPP_MAX_WIDTH_NTSC);
    m_yActive->setValue(pal ? VPP_MAX_HEIGHT_PAL : VPP_MAX_HEIGHT_NTSC);
}

void MrtFormatDlg::accept() {
    VPP_CROP& crop = Crop();
    // Narrowed to 16 bits; the spin box ranges stop at 768, which fits.
    crop.xOffset = static_cast<std::int16_t>(m_xOffset->value());
    crop.yOffset = static_cast<std::int16_t>(m_yOffset->value());
    crop.xActive = static_cast<std::int16_t>(m_xActive->value());
    crop.yActive = static_cast<std::int16_t>(m_yActive->value());
    crop.xPixels = static_cast<std::int16_t>(m_xPixels->value());
    crop.yPixels = static_cast<std::int16_t>(m_yPixels->value());
    crop.interlaced = m_interlaced->isChecked() ? 1 : 0;
    m_config.flash = m_flash->isChecked() ? 1 : 0;
    m_config.extTrig = m_trigger->isChecked() ? 1 : 0;
    m_config.signalType = m_signal->currentData().toInt();
    if (m_color->currentIndex() >= 0)
        m_config.outputFormat = m_color->currentData().toInt();
    m_config.brightness = m_controls[0]->value();
    m_config.contrast = m_controls[1]->value();
    m_config.saturation = m_controls[2]->value();
    m_config.hue = m_controls[3]->value();
    // The standard follows the signal the card sees.
    const int detected = VPP_detectedStandard();
    // With no signal, the standard stays as it was.
    if (detected != VPP_SIGNAL_NONE)
        m_config.videoStandard = detected;
    QDialog::accept();
}
