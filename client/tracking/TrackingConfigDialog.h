#pragma once

#include "tracking/TrackingParameters.h"

#include <QDialog>

#include <optional>

class CColorWnd;
class QCheckBox;
class QComboBox;
class QLineEdit;

// The "Tracking Configuration" dialog: edits the tracking parameters and, on OK, writes them
// to the profile. Every field is checked before anything is saved; a bad one is reported and
// keeps the dialog open with that field focused.
class TrackingConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit TrackingConfigDialog(QWidget* parent = nullptr);

    // Loads the parameters from the profile (replacing whatever the members held) and shows
    // them; exec() does it too, so a caller only needs this to fill the dialog without
    // running it.
    void InitDialog();
    // InitDialog, then the modal loop: Accepted when the profile has been written.
    int exec() override;

    const TrackingParameters& Params() const { return m_params; }

    // The control of a member, by the member's name ("FrameDelay", "Width", ...).
    QLineEdit* Edit(const QString& member) const;
    CColorWnd* AlphaSwatch() const { return m_alpha; }
    CColorWnd* BetaSwatch() const { return m_beta; }
    QCheckBox* DrawLinesBox() const { return m_drawLines; }
    // How pairs are measured: the method (items in MeasureMethod's order), the particles'
    // tone for the difference method (in ParticleTone's order), the automatic capture delay;
    // its maximum is Edit("MaxDelay").
    QComboBox* MethodBox() const { return m_method; }
    QComboBox* ToneBox() const { return m_tone; }
    QCheckBox* AutoDelayBox() const { return m_autoDelay; }

public slots:
    // OK: validate, ask about a changed borescope size, save, close.
    void accept() override;

private:
    struct Field;
    bool ReadFields(TrackingParameters& out);
    bool Fail(QLineEdit* edit, const QString& message);

    TrackingParameters m_params;
    double m_loadedWidth = 0.0;
    double m_loadedHeight = 0.0;
    QLineEdit* m_frameDelay = nullptr;
    QLineEdit* m_threshold = nullptr;
    QLineEdit* m_minSize = nullptr;
    QLineEdit* m_maxVelocity = nullptr;
    QLineEdit* m_minMatches = nullptr;
    QLineEdit* m_logDelay = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    CColorWnd* m_alpha = nullptr;
    CColorWnd* m_beta = nullptr;
    QCheckBox* m_drawLines = nullptr;
    QComboBox* m_method = nullptr;
    QComboBox* m_tone = nullptr;
    QCheckBox* m_autoDelay = nullptr;
    QLineEdit* m_maxDelay = nullptr;
};
