/*
 * Lets the user pick a card type from one radio button per type code. SetValue checks the stored
 * type, and accept takes the checked type or refuses to close while none is checked.
 */
#include "video/VidCardSelect.h"

#include "framework/Prompts.h"
#include "video/VidCard.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CVidCardSelect::CVidCardSelect(QWidget* parent) : QDialog(parent), m_group(new QButtonGroup(this)) {
    setWindowTitle(QStringLiteral("Select Video Capture Card"));
    auto* layout = new QVBoxLayout(this);
    const int ids[] = {1078, 1011, 1012};
    for (int type = MrtCardType; type <= VceProCardType; ++type) {
        auto* radio = new QRadioButton(VidCardTypeText(type), this);
        radio->setObjectName(QString::number(ids[type]));
        // The button id is the type code itself, so checkedId gives the type directly; ids[] is
        // indexed by the same code.
        m_group->addButton(radio, type);
        layout->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVidCardSelect::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVidCardSelect::reject);
    layout->addWidget(buttons);
}

void CVidCardSelect::SetValue(int value) {
    m_value = value;
    // Unchecking needs the group's exclusivity off for a moment.
    m_group->setExclusive(false);
    // A value that is no type code, such as -1, leaves every button unchecked.
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(m_group->id(button) == value);
    m_group->setExclusive(true);
}

void CVidCardSelect::accept() {
    const int checked = m_group->checkedId();
    // checkedId is -1 when nothing is checked, and the stored value then stays as it was.
    if (checked < 0) {
        Prompts().Message(QStringLiteral("Please Select a Video Card !"), PromptButtons::Ok,
                          PromptIcon::Warning);
        return;
    }
    m_value = checked;
    QDialog::accept();
}
