/*
 * Builds the dialog's widgets, loads them from the compass model, and refreshes the rose, reading
 * label and status from a one-second timer. In these members, mode 0 is manual and mode 1 is
 * automatic. A change of mode or port first passes UpdateData, which checks the azimuth text. It
 * then goes to RestartCompass, which stops, reconfigures and starts the model at once and sets
 * m_restarted; reject uses that flag to put the opened settings back. accept checks the text,
 * restarts the model if it still differs from the dialog's choice, and asks for confirmation when
 * the model reports an error.
 */
#include "compass/ConfigCompassDlg.h"

#include "compass/Compass.h"
#include "compass/CompassWnd.h"
#include "compass/SerialPorts.h"
#include "framework/Prompts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kRefreshMs = 1000;
constexpr double kMinAzimuth = 0.0;
constexpr double kMaxAzimuth = 360.0;

// Without a reading (a port error, a silent module) the label says so rather than showing
// the model's -1, which reads as an azimuth.
QString AzimuthText(double azimuth) {
    // For example, 12.5 shows as "12.50".
    return azimuth < 0.0 ? QStringLiteral("No reading") : QString::asprintf("%3.2f", azimuth);
}
} // namespace

CConfigCompassDlg::CConfigCompassDlg(CCompass& compass, QWidget* parent)
    : QDialog(parent), m_compass(compass) {
    setWindowTitle(QStringLiteral("Compass Configuration"));

    m_manual = new QRadioButton(QStringLiteral("Manual"));
    m_manual->setObjectName(QStringLiteral("manual"));
    m_automatic = new QRadioButton(QStringLiteral("Automatic"));
    m_automatic->setObjectName(QStringLiteral("automatic"));
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_manual, 0);
    modes->addButton(m_automatic, 1);
    m_azimuthEdit = new QLineEdit;
    m_azimuthEdit->setObjectName(QStringLiteral("manualAzimuth"));
    m_port = new QComboBox;
    m_port->setObjectName(QStringLiteral("serialPort"));
    // A port this machine does not list (a device of an unusual name) can be typed in.
    m_port->setEditable(true);
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(24);
    m_port->setToolTip(QStringLiteral(
        "The compass's serial port: a device of this machine, or a path typed in (such as "
        "/dev/ttyUSB0). \"COMn\" of older settings means /dev/ttyS(n-1)."));
    m_diagnose = new QPushButton(QStringLiteral("Diagnose"));
    m_diagnose->setObjectName(QStringLiteral("diagnose"));
    m_diagnose->setAutoDefault(false);
    m_rose = new CCompassWnd;
    m_rose->setObjectName(QStringLiteral("rose"));
    m_azimuthValue = new QLabel;
    m_azimuthValue->setObjectName(QStringLiteral("azimuthValue"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* grid = new QGridLayout;
    grid->addWidget(m_manual, 0, 0);
    grid->addWidget(m_automatic, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Manual Azimuth:")), 1, 0);
    grid->addWidget(m_azimuthEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Serial Port:")), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(m_diagnose, 3, 1);
    auto* reading = new QHBoxLayout;
    reading->addWidget(new QLabel(QStringLiteral("Azimuith: (Magnetic Declination = 0)")));
    reading->addWidget(m_azimuthValue, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_rose, 1);
    layout->addLayout(reading);
    layout->addWidget(m_status);
    layout->addWidget(buttons);

    // Opening: the model's settings. The azimuth edit holds the stored manual azimuth in
    // either mode (greyed out in automatic mode), so that switching modes back and forth, or
    // confirming the automatic mode, never loses it.
    m_opened = {m_compass.GetMode(), m_compass.GetPortName(), m_compass.GetManualAzimuth()};
    m_portName = m_compass.GetPortName();
    m_mode = m_compass.IsAutomatic() ? 1 : 0;
    m_manualAzimuth = m_compass.GetManualAzimuth();
    m_port->addItems(PortChoices(m_portName));
    m_port->setCurrentText(m_portName);
    (m_mode == 0 ? m_manual : m_automatic)->setChecked(true);
    m_azimuthEdit->setText(QString::number(m_manualAzimuth, 'g', 15));
    EnableForMode();

    // clicked, unlike toggled, is not emitted by the setChecked above, so loading the opened mode
    // restarts nothing.
    connect(m_manual, &QRadioButton::clicked, this, &CConfigCompassDlg::OnManual);
    connect(m_automatic, &QRadioButton::clicked, this, &CConfigCompassDlg::OnAutomatic);
    connect(m_azimuthEdit, &QLineEdit::editingFinished, this, &CConfigCompassDlg::OnAzimuthEdited);
    connect(m_port, &QComboBox::activated, this, &CConfigCompassDlg::OnPortSelected);
    connect(m_port->lineEdit(), &QLineEdit::editingFinished, this, &CConfigCompassDlg::OnPortTyped);
    connect(m_diagnose, &QPushButton::clicked, this, [this] { m_compass.Diagnose(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigCompassDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConfigCompassDlg::reject);
    connect(&m_refresh, &QTimer::timeout, this, &CConfigCompassDlg::Refresh);

    Refresh();
    m_refresh.start(kRefreshMs);
}

// For example, with two devices found and a stored name that is neither of them, the stored name
// becomes the third item; an empty or already listed name adds nothing.
QStringList CConfigCompassDlg::PortChoices(const QString& stored, const QString& devRoot) {
    QStringList ports;
    for (const std::string& device : PresentSerialDevices(devRoot.toStdString()))
        ports << QString::fromStdString(device);
    if (!stored.isEmpty() && !ports.contains(stored))
        ports << stored;
    return ports;
}

// Manual mode enables only the azimuth edit, and automatic mode enables only the port list and
// Diagnose; a disabled list is also why OnPortSelected only runs in automatic mode.
void CConfigCompassDlg::EnableForMode() {
    const bool manual = m_mode == 0;
    m_azimuthEdit->setEnabled(manual);
    m_port->setEnabled(!manual);
    m_diagnose->setEnabled(!manual);
}

void CConfigCompassDlg::Refresh() {
    // Manual mode shows the last accepted manual azimuth, not the text being typed. Automatic mode
    // shows the model's azimuth, whose -1 gives a rose without a needle and "No reading".
    const double azimuth = m_mode == 0 ? m_manualAzimuth : m_compass.GetAzimuth();
    m_rose->SetAzimuth(azimuth);
    m_status->setText(m_compass.GetStatusText());
    m_azimuthValue->setText(AzimuthText(azimuth));
}

// The text is trimmed before parsing, so " 45 " gives 45. The negated range test also refuses a
// NaN, which fails both comparisons. `value` is written even when the text is refused.
QString CConfigCompassDlg::AzimuthProblem(double* value) const {
    bool ok = false;
    *value = m_azimuthEdit->text().trimmed().toDouble(&ok);
    if (!ok)
        return QStringLiteral("Enter a number.");
    if (!(*value >= kMinAzimuth && *value <= kMaxAzimuth))
        return QStringLiteral("Enter a number between 0 and 360.");
    return {};
}

// The azimuth is checked in either mode; on refusal neither m_manualAzimuth nor m_portName
// changes.
bool CConfigCompassDlg::UpdateData() {
    double value = 0.0;
    const QString problem = AzimuthProblem(&value);
    if (!problem.isEmpty()) {
        ShowMessage(problem, PromptIcon::Warning);
        m_azimuthEdit->setFocus();
        m_azimuthEdit->selectAll();
        return false;
    }
    m_manualAzimuth = value;
    m_portName = m_port->currentText();
    return true;
}

// The flag is set before the model is touched, so a Cancel after any restart restores the opened
// settings.
void CConfigCompassDlg::RestartCompass() {
    m_restarted = true;
    m_compass.Stop();
    m_compass.SetSettings(m_mode, m_portName, m_manualAzimuth);
    m_compass.Start();
}

void CConfigCompassDlg::reject() {
    m_refresh.stop();
    // Without an earlier restart, the model still runs its opened settings and is left alone.
    if (m_restarted) {
        m_compass.Stop();
        m_compass.SetSettings(m_opened.mode, m_opened.port, m_opened.manualAzimuth);
        m_compass.Start();
        m_restarted = false;
    }
    QDialog::reject();
}

void CConfigCompassDlg::OnAutomatic() {
    m_mode = 1;
    // The greyed edit keeps the manual azimuth for a later switch back; a half-typed value
    // there goes back to the last one accepted rather than blocking the automatic mode.
    double typed = 0.0;
    // For example, a half-typed "12x" is replaced by the last accepted azimuth, so UpdateData
    // below accepts it and the switch goes through.
    if (!AzimuthProblem(&typed).isEmpty())
        m_azimuthEdit->setText(QString::number(m_manualAzimuth, 'g', 15));
    EnableForMode();
    Refresh();
    if (UpdateData()) {
        m_status->setText(QStringLiteral("Initializing..."));
        RestartCompass();
    }
}

void CConfigCompassDlg::OnManual() {
    m_mode = 0;
    EnableForMode();
    Refresh();
    // When the text is refused, m_mode is already 0 but the model keeps its previous mode; accept
    // later sees the difference and restarts it.
    if (UpdateData())
        RestartCompass();
}

void CConfigCompassDlg::OnAzimuthEdited() {
    // The model keeps its azimuth until OK: only the rose and the label follow the edit.
    if (UpdateData())
        Refresh();
}

void CConfigCompassDlg::OnPortSelected(int index) {
    m_portName = m_port->itemText(index);
    m_status->setText(QStringLiteral("Initializing..."));
    RestartCompass();
}

void CConfigCompassDlg::OnPortTyped() {
    const QString typed = m_port->currentText().trimmed();
    // Choosing an item already set m_portName to the same text, so an editingFinished after such a
    // choice does not restart the model a second time.
    if (typed.isEmpty() || typed == m_portName || m_mode == 0)
        return;
    m_portName = typed;
    m_status->setText(QStringLiteral("Initializing..."));
    RestartCompass();
}

void CConfigCompassDlg::accept() {
    if (!UpdateData())
        return;
    // What is confirmed is what runs: a port typed but not yet tried is tried now, so the
    // question below and the read-out afterwards speak of the same compass.
    if (m_mode != m_compass.GetMode() ||
        (m_mode == 1 && (m_portName != m_compass.GetPortName() || !m_compass.IsStarted()))) {
        // For example, automatic mode with a port that was typed but never tried, or a model that
        // is not started, restarts here. In manual mode with an unchanged mode nothing restarts,
        // and the azimuth goes back through GetManualAzimuth.
        m_status->setText(QStringLiteral("Initializing..."));
        RestartCompass();
    }
    // A nonzero status code asks the user; answering No leaves the dialog open with its timer
    // still running.
    if (m_compass.GetStatusCode() != 0 &&
        !AskYesNo(QStringLiteral("Compass Error !\n") + m_compass.GetStatusText() +
                  QStringLiteral("\nAre You Sure You Want To Exit The Configuration?")))
        return;
    m_refresh.stop();
    QDialog::accept();
}
