#pragma once

#include "compass/Compass.h"

#include <QDialog>
#include <QTimer>

class CCompassWnd;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The compass configuration dialog: internal compass or manual azimuth, the serial port, the
// live heading on a compass rose refreshed every second, and diagnostics. Every change of
// mode or port restarts the compass model at once; CCompass::ShowConfiguration stores the
// settings after OK.
class CConfigCompassDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConfigCompassDlg(CCompass& compass, QWidget* parent = nullptr);

    int GetMode() const { return m_mode; }
    QString GetPortName() const { return m_portName; }
    double GetManualAzimuth() const { return m_manualAzimuth; }

    // The serial devices of this machine (see PresentSerialDevices), and `stored` when it is
    // none of these (a "COMn" of older settings, a port typed in by hand).
    static QStringList PortChoices(const QString& stored, const QString& devRoot = "/dev");

    void accept() override;
    // Cancel (and Escape, and closing the window): the compass goes back to the mode, port and
    // manual azimuth it had when the dialog opened, restarted if the dialog had changed them.
    void reject() override;

private:
    void OnManual();
    void OnAutomatic();
    void OnAzimuthEdited();
    void OnPortSelected(int index);
    // A port typed into the list's field: taken when it differs from the port in use.
    void OnPortTyped();
    void Refresh();
    // What is wrong with the azimuth edit's text (empty when it is an azimuth, in `value`).
    QString AzimuthProblem(double* value) const;
    // Reads and checks the azimuth edit; a refused value is explained and focused.
    bool UpdateData();
    void RestartCompass();
    void EnableForMode();

    CCompass& m_compass;
    // The compass as the dialog found it, and whether the dialog has restarted it since.
    CCompass::Settings m_opened;
    bool m_restarted = false;
    double m_manualAzimuth = 0.0;
    int m_mode = 1;
    QString m_portName = QStringLiteral("COM1");
    QTimer m_refresh;

    QRadioButton* m_manual;
    QRadioButton* m_automatic;
    QLineEdit* m_azimuthEdit;
    QComboBox* m_port;
    QPushButton* m_diagnose;
    CCompassWnd* m_rose;
    QLabel* m_azimuthValue;
    QLabel* m_status;
};
