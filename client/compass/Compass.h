#pragma once

#include "compass/HMRSync.h"
#include "compass/SerialHMR.h"
#include "framework/Result.h"

#include <QObject>
#include <QString>

class QThread;

#include <functional>
#include <memory>
#include <optional>

// The single source of the borescope's orientation: the heading of the compass module on a
// serial port (automatic mode) or an azimuth the user typed in (manual mode). Settings live
// in the profile section "Compass". The model belongs to the user-interface thread; the
// protocol's threads reach it only through the mailbox, under its lock, and the status code.
class CCompass {
public:
    // No reading: GetAzimuth's answer when there is no fresh heading.
    static constexpr double kNoReading = -1.0;
    // A heading older than this many milliseconds is stale.
    static constexpr std::uint32_t kFreshMs = 2000;
    static constexpr int kNoProtocol = 9000;

    // What the configuration dialog hands back after OK.
    struct Settings {
        int mode = 1; // 1 automatic, 0 manual
        QString port;
        double manualAzimuth = 0.0;
    };

    CCompass();
    virtual ~CCompass();
    CCompass(const CCompass&) = delete;
    CCompass& operator=(const CCompass&) = delete;

    // Fails when the port failed; the message is then the status text. Manual mode and a
    // compass started already succeed.
    Result Start(const QString& port = {});
    void Stop();
    void SetSettings(int mode, const QString& port, double manualAzimuth);

    // Degrees, or -1 when there is no reading at most two seconds old.
    double GetAzimuth();
    // 0 when the compass is usable, otherwise a status code of CSerialHMR or 9000.
    int GetStatusCode();
    QString GetStatusText();
    QString GetPortName() const { return m_port; }
    int GetMode() const { return m_mode; }
    bool IsAutomatic() const { return m_mode != 0; }
    bool IsManual() const { return m_mode == 0; }
    bool IsStarted() const { return m_started != 0; }
    double GetManualAzimuth() const { return m_manualAzimuth; }

    // Shows the configuration dialog and stores its settings in the profile after OK.
    // Returns 1 after OK, 0 after Cancel or without an installed dialog (see CompassUi.h).
    int ShowConfiguration();
    // Explains the current status to the user and offers a baud-rate adjustment. The
    // adjustment runs on a thread of its own and the call returns at once, the caller's event
    // loop going on; `done` runs on the calling thread when the diagnosis is over (after its
    // last message; never when the compass is destroyed first). A call while an adjustment is
    // still running shows nothing.
    void Diagnose(std::function<void()> done = {});
    bool IsDiagnosing() const { return m_search != nullptr; }

    // What a baud-rate search came to.
    struct BaudSearch {
        enum class Outcome {
            Adjusted,    // the module answered at `rate` and was set to 2400 baud
            NoRate,      // every rate gave framing errors; nothing was sent to the module
            Interrupted, // the compass was stopped before the search ended
        };
        Outcome outcome = Outcome::NoRate;
        int rate = 0;
    };
    // Looks for the rate the module talks at (19200, 9600, 4800) and reprograms it to 2400.
    // Runs on the calling thread.
    BaudSearch SearchBaudRate();
    // The message that ends a diagnosis with a baud-rate search.
    static QString BaudSearchMessage(const BaudSearch& search);

    // The mailbox and the protocol, present while started in automatic mode and after a
    // failed automatic start (for diagnostics and tests).
    CHMRSync* Mailbox() const { return m_sync.get(); }
    CSerialHMR* Protocol() const { return m_hmr.get(); }

private:
    // Shows what the status means; true when the user asked for a baud-rate adjustment.
    bool ExplainStatus();
    // Runs the baud-rate search on a thread; its end comes back to this thread as a queued
    // call (FinishBaudRateSearch), or at once without an event loop (command line).
    void StartBaudRateSearch(std::function<void()> done);
    void FinishBaudRateSearch(const BaudSearch& search, const std::function<void()>& done);
    // Interrupts a running search and waits for its thread (not for its queued end).
    void InterruptBaudRateSearch();
    static BaudSearch SearchBaudRate(CSerialHMR* protocol);

    int m_started = 0;
    int m_mode = 1;
    QString m_statusText;
    double m_manualAzimuth = 0.0;
    double m_lastHeading = -1.0;
    QString m_port;
    std::unique_ptr<CHMRSync> m_sync;
    std::unique_ptr<CSerialHMR> m_hmr; // declared after the mailbox it feeds: goes first
    QThread* m_search = nullptr;       // the baud-rate search, until its end has been handled
    // Receives the end of a search on this compass's thread; pending ends go with it.
    QObject m_searchEnd;
};
