/*
 * Builds the card's modeless control panel and turns each slider move and input click straight
 * into a card call. The constructor sets the sliders and the input button from the values passed
 * in before any signal is connected. SendSlider maps slider positions to library values, and
 * SelectInput splits a button id into signal type and channel. The panel keeps a raw pointer to
 * the card and clears it as it closes: done tells the card to forget the panel and defers
 * deletion, while CloseWithCard, called by the card itself, deletes at once.
 */
#include "video/VceProDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// The four sliders: id, range, and the value a position sends.
struct SliderSetup {
    int id;
    int minimum, maximum;
    bool reversed; // sends maximum - position
};
// Entry i fills grid column i and takes positions[i] in both the constructor and Reset, so the
// order must stay brightness, contrast, hue, saturation.
const SliderSetup kSliders[4] = {
    {1108, 0, 255, true},     // brightness
    {1109, 0, 127, true},     // contrast
    {1110, -128, 127, false}, // hue
    {1111, 0, 127, true},     // saturation
};
} // namespace

CVceProDialog::CVceProDialog(CVceProCard& card, const VceProPanelValues& values, QWidget* parent)
    : QDialog(parent), m_card(&card), m_inputs(new QButtonGroup(this)) {
    setWindowTitle(QStringLiteral("VCE-PRO Control Panel"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    auto* image = new QGroupBox(QStringLiteral("Image Control"), this);
    auto* grid = new QGridLayout(image);
    const int positions[4] = {values.brightness, values.contrast, values.hue, values.saturation};
    for (int i = 0; i < 4; ++i) {
        const SliderSetup& setup = kSliders[i];
        auto* above = new QLabel(this);
        above->setObjectName(QString::number(1117 + 2 * i));
        auto* below = new QLabel(this);
        below->setObjectName(QString::number(1118 + 2 * i));
        auto* slider = new QSlider(Qt::Vertical, this);
        // Slider finds a slider by this id.
        slider->setObjectName(QString::number(setup.id));
        slider->setRange(setup.minimum, setup.maximum);
        slider->setTickPosition(QSlider::TicksBothSides);
        slider->setTickInterval(16);
        // The lowest position at the top of the track, as the panel has always shown it.
        slider->setInvertedAppearance(true);
        // Set before the connection below, so opening the panel sends nothing to the card.
        slider->setValue(positions[i]);
        connect(slider, &QSlider::valueChanged, this,
                [this, id = setup.id](int position) { SendSlider(id, position); });
        m_sliders[i] = slider;
        grid->addWidget(above, 0, i);
        grid->addWidget(slider, 1, i);
        grid->addWidget(below, 2, i);
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("1112"));
    connect(reset, &QPushButton::clicked, this, &CVceProDialog::Reset);
    grid->addWidget(reset, 3, 0, 1, 4);
    layout->addWidget(image);

    auto* source = new QGroupBox(QStringLiteral("Video Source"), this);
    auto* sourceLayout = new QVBoxLayout(source);
    const struct {
        int id;
        const char* text;
    } inputs[4] = {
        {1113, "Composite 1"}, {1011, "Composite 2"}, {1114, "S-Video 1"}, {1115, "S-Video 2"}};
    for (int value = 0; value < 4; ++value) {
        auto* radio = new QRadioButton(QString::fromLatin1(inputs[value].text), this);
        radio->setObjectName(QString::number(inputs[value].id));
        m_inputs->addButton(radio, value);
        sourceLayout->addWidget(radio);
    }
    // Button ids run 0 to 3 as Composite 1, Composite 2, S-Video 1, S-Video 2; any nonzero field
    // counts as 1, so signal type 1 with channel 0 checks button 2.
    const int input = (values.signalType ? 2 : 0) + (values.channel ? 1 : 0);
    m_inputs->button(input)->setChecked(true);
    connect(m_inputs, &QButtonGroup::idClicked, this, &CVceProDialog::SelectInput);
    layout->addWidget(source);

    auto* hide = new QPushButton(QStringLiteral("Hide"), this);
    hide->setObjectName(QStringLiteral("1"));
    connect(hide, &QPushButton::clicked, this, &CVceProDialog::accept);
    layout->addWidget(hide);
}

QSlider* CVceProDialog::Slider(int id) const {
    for (QSlider* slider : m_sliders)
        if (slider->objectName() == QString::number(id))
            return slider;
    return nullptr;
}

void CVceProDialog::SendSlider(int id, int position) {
    if (!m_card)
        return;
    // Brightness, contrast and saturation send the reversed position: position 0 sends 255 for
    // brightness and 127 for the other two. Each result stays inside the range of the type it is
    // cast to.
    switch (id) {
    case 1108:
        m_card->SetBrightness(static_cast<std::uint8_t>(255 - position));
        break;
    case 1109:
        m_card->SetContrast(static_cast<std::int8_t>(127 - position));
        break;
    case 1110:
        m_card->SetHue(static_cast<std::int8_t>(position));
        break;
    default:
        m_card->SetSaturation(static_cast<std::int8_t>(127 - position));
        break;
    }
}

void CVceProDialog::Reset() {
    // Through SendSlider these positions send brightness 128, contrast 63, hue 0 and saturation
    // 63.
    const int positions[4] = {127, 64, 0, 64};
    for (int i = 0; i < 4; ++i) {
        // Each slider sends its new value once, as it moves.
        if (m_sliders[i]->value() == positions[i])
            SendSlider(kSliders[i].id, positions[i]);
        else
            m_sliders[i]->setValue(positions[i]);
    }
}

void CVceProDialog::SelectInput(int value) {
    if (m_card)
        m_card->SelectInput(value >= 2 ? 1 : 0, static_cast<std::uint8_t>(value % 2));
}

void CVceProDialog::BringToFront() {
    show();
    raise();
    activateWindow();
}

void CVceProDialog::done(int result) {
    // Exchanging the pointer means the card is told to forget the panel only once, however often
    // done runs; deleteLater waits until the dialog has left its own call stack.
    if (CVceProCard* card = std::exchange(m_card, nullptr))
        card->ForgetPanel();
    QDialog::done(result);
    deleteLater();
}

void CVceProDialog::CloseWithCard() {
    // The card is the caller here, so the panel does not call ForgetPanel on it and deletes itself
    // at once.
    m_card = nullptr;
    delete this;
}
