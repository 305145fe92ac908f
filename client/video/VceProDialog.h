#pragma once

#include "video/VceProCard.h"

#include <QDialog>

class QButtonGroup;
class QSlider;

// "VCE-PRO Control Panel": a modeless panel whose sliders and input buttons act on the card's
// library at once. Nothing of it is stored. Hide, Escape and the close box all close it: the
// card forgets it and it deletes itself.
class CVceProDialog : public QDialog, public IVceProPanel {
    Q_OBJECT
public:
    CVceProDialog(CVceProCard& card, const VceProPanelValues& values, QWidget* parent = nullptr);

    void BringToFront() override;
    void CloseWithCard() override;

    QSlider* Slider(int id) const;
    void Reset();

    void done(int result) override;

private:
    void SendSlider(int id, int position);
    void SelectInput(int value);

    CVceProCard* m_card;
    QSlider* m_sliders[4];
    QButtonGroup* m_inputs;
};
