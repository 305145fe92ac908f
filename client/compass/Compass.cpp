#include "compass/Compass.h"

#include "compass/CompassUi.h"
#include "compass/SerialPorts.h"

#include "framework/Profile.h"
#include "framework/Prompts.h"
#include "framework/Ticks.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace {
const QString kSection = QStringLiteral("Compass");

// The stored manual azimuth; a text that is no azimuth (not a number, outside 0 to 360)
// reads as 0 rather than turning every measured direction by nonsense.
double StoredManualAzimuth() {
    bool ok = false;
    const double value =
        Profile::GetString(kSection, QStringLiteral("ManualAzimuth"), QStringLiteral("0.00"))
            .trimmed()
            .toDouble(&ok);
    return ok && value >= 0.0 && value <= 360.0 ? value : 0.0;
}
} // namespace

CCompass::CCompass()
    : m_mode(Profile::GetInt(kSection, QStringLiteral("Automatic"), 1) != 0 ? 1 : 0),
      m_statusText(QStringLiteral("Compass Not Started")), m_manualAzimuth(StoredManualAzimuth()),
      m_port(Profile::GetString(kSection, QStringLiteral("ComPort"),
                                QString::fromStdString(DefaultSerialPort()))) {}

CCompass::~CCompass() {
    Stop();
    delete m_search; // ended by Stop; its pending end goes with m_searchEnd
}

Result CCompass::Start(const QString& port) {
    if (m_started)
        return Result::Success();
    if (!port.isEmpty())
        m_port = port;
    if (IsManual()) {
        m_statusText = QStringLiteral("Success");
        m_started = 1;
        return Result::Success();
    }
    m_statusText = QStringLiteral("Initializing...");
    if (m_hmr) { // left by a failed start: it must go before the mailbox it feeds
        InterruptBaudRateSearch();
        m_hmr->Shutdown();
        m_hmr.reset();
    }
    m_sync = std::make_unique<CHMRSync>();
    m_hmr = std::make_unique<CSerialHMR>(m_sync.get());
    // The mailbox and the protocol stay after a failed connect, so that its status can be
    // shown and diagnosed.
    const Result connected = m_hmr->Connect(m_port.toStdString());
    m_started = connected.ok ? 1 : 0;
    return connected;
}

void CCompass::Stop() {
    m_started = 0;
    InterruptBaudRateSearch();
    if (m_hmr) {
        m_hmr->Shutdown();
        m_hmr.reset();
    }
    m_sync.reset();
    m_statusText = QStringLiteral("Success");
}

void CCompass::SetSettings(int mode, const QString& port, double manualAzimuth) {
    m_mode = mode != 0 ? 1 : 0;
    m_port = port;
    m_manualAzimuth = manualAzimuth;
}

double CCompass::GetAzimuth() {
    if (IsManual())
        return m_manualAzimuth;
    if (!m_hmr || !m_sync)
        return kNoReading;
    const CHMRSync::Reading reading = m_sync->GetReading();
    m_lastHeading = reading.heading;
    // The tick count wraps: the age is the unsigned difference, never a comparison of stamps.
    if (reading.arrival == 0 || TickCount() - reading.arrival > kFreshMs)
        return kNoReading;
    return m_lastHeading;
}

int CCompass::GetStatusCode() {
    if (IsManual())
        return 0;
    if (!m_hmr) {
        m_statusText = QStringLiteral("HMR = NULL");
        return kNoProtocol;
    }
    return m_hmr->GetStatusCode();
}

QString CCompass::GetStatusText() {
    if (IsAutomatic() && m_hmr)
        m_statusText = m_hmr->GetStatusText();
    return m_statusText;
}

int CCompass::ShowConfiguration() {
    const std::optional<Settings> chosen = CompassUi().EditSettings(*this);
    if (!chosen)
        return 0;
    m_mode = chosen->mode != 0 ? 1 : 0;
    m_port = chosen->port;
    m_manualAzimuth = chosen->manualAzimuth;
    Profile::WriteInt(kSection, QStringLiteral("Automatic"), m_mode);
    Profile::WriteString(kSection, QStringLiteral("ComPort"), m_port);
    Profile::WriteString(kSection, QStringLiteral("ManualAzimuth"),
                         QString::asprintf("%03.2f", m_manualAzimuth));
    return 1;
}

void CCompass::Diagnose(std::function<void()> done) {
    // A search started by an earlier click may still be running: then nothing is shown.
    if (!m_search && ExplainStatus()) {
        StartBaudRateSearch(std::move(done));
        return;
    }
    if (done)
        done();
}

bool CCompass::ExplainStatus() {
    if (IsManual()) {
        ShowMessage(QStringLiteral("No Error"), PromptIcon::Information);
        return false;
    }
    if (!m_hmr) {
        m_statusText = QStringLiteral("HMR = NULL");
        ShowError(
            QStringLiteral("Internal Error - Invalid Application State\nContact Manufacturer"));
        return false;
    }
    const int status = GetStatusCode();
    const QString text = GetStatusText();
    switch (status) {
    case CSerialHMR::kSuccess:
        ShowMessage(QStringLiteral("No Error"), PromptIcon::Information);
        break;
    case CSerialHMR::kPortNotFound:
        ShowError(text +
                  QStringLiteral("\nVerify that the correct USB Serial COM Port is being used\nand "
                                 "that the Quatech Serial to USB drivers are installed and working "
                                 "properly"));
        break;
    case CSerialHMR::kFrameError:
    case CSerialHMR::kFrameAndBreak:
    case CSerialHMR::kTimeout:
        if (Prompts().Message(text + QStringLiteral("\nPossible Baud Rate Misconfiguration\nClick "
                                                    "YES to attempt Baud Rate adjustment\nClick "
                                                    "NO to Exit Diagnostics"),
                              PromptButtons::YesNo, PromptIcon::Question) == PromptAnswer::Yes)
            return true;
        break;
    case CSerialHMR::kNoData:
        ShowMessage(text + QStringLiteral("\nThe application is not receiving data from the "
                                          "compass\nRecycle Power to the Compass then Click OK"),
                    PromptIcon::Warning);
        break;
    default:
        break;
    }
    return false;
}

CCompass::BaudSearch CCompass::SearchBaudRate() {
    if (!IsAutomatic() || !m_hmr)
        return {};
    return SearchBaudRate(m_hmr.get());
}

CCompass::BaudSearch CCompass::SearchBaudRate(CSerialHMR* protocol) {
    using Outcome = BaudSearch::Outcome;
    for (int rate : {19200, 9600, 4800}) {
        protocol->Configure(rate, 8, CSerial::NoParity, CSerial::OneStopBit);
        if (!protocol->Pause(1000))
            return {Outcome::Interrupted, rate};
        const int status = protocol->GetStatusCode();
        if (status != CSerialHMR::kFrameError && status != CSerialHMR::kFrameAndBreak) {
            if (!protocol->AdjustBaudRate())
                return {Outcome::Interrupted, rate};
            return {Outcome::Adjusted, rate};
        }
    }
    return {Outcome::NoRate, 0};
}

QString CCompass::BaudSearchMessage(const BaudSearch& search) {
    switch (search.outcome) {
    case BaudSearch::Outcome::Adjusted:
        return QStringLiteral("Baud Rate adjustment complete\nThe compass answered at %1 baud and "
                              "was set to 2400 baud\nRecycle Power to Compass then Click OK\n")
            .arg(search.rate);
    case BaudSearch::Outcome::Interrupted:
        return QStringLiteral("Baud Rate adjustment interrupted\nThe compass was stopped before "
                              "the adjustment ended: its rate may be unchanged\n");
    case BaudSearch::Outcome::NoRate:
        break;
    }
    return QStringLiteral("Baud Rate adjustment failed\nThe compass gave framing errors at 19200, "
                          "9600 and 4800 baud; nothing was sent to it\nCheck the cable and the "
                          "Serial Port, Recycle Power to Compass and Diagnose again\n");
}

void CCompass::StartBaudRateSearch(std::function<void()> done) {
    // The search takes seconds of listening to the module: the user-interface thread goes on
    // serving its events meanwhile, and the search's end continues the diagnosis there as a
    // queued call. A Stop in that time interrupts the search and waits for it before the
    // protocol goes (see Stop); the end still comes, as the user asked for the adjustment.
    // The thread writes its outcome before it finishes; the finished signal orders the read.
    CSerialHMR* protocol = m_hmr.get();
    auto result = std::make_shared<BaudSearch>();
    m_search = QThread::create([protocol, result] { *result = SearchBaudRate(protocol); });
    auto finish = [this, result, done = std::move(done)] { FinishBaudRateSearch(*result, done); };
    if (!QCoreApplication::instance()) { // no event loop to come back to
        m_search->start();
        m_search->wait();
        finish();
        return;
    }
    QObject::connect(m_search, &QThread::finished, &m_searchEnd, std::move(finish),
                     Qt::QueuedConnection);
    m_search->start();
}

void CCompass::FinishBaudRateSearch(const BaudSearch& search, const std::function<void()>& done) {
    m_search->wait();
    delete m_search;
    m_search = nullptr;
    ShowMessage(BaudSearchMessage(search), search.outcome == BaudSearch::Outcome::Adjusted
                                               ? PromptIcon::Information
                                               : PromptIcon::Warning);
    if (done)
        done();
}

void CCompass::InterruptBaudRateSearch() {
    if (m_search && m_hmr) {
        m_hmr->Interrupt(); // the search ends within a command's time
        m_search->wait();
    }
}
