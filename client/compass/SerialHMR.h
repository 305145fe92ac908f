#pragma once

#include "compass/HMRSync.h"
#include "compass/SerialEx.h"
#include "compass/WorkerThread.h"
#include "framework/Result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// The serial protocol of the HMR compass module: 2400 baud 8N1, continuous output switched
// over by "*S", heading lines "123.4,..." ended by CR LF. Headings go into the CHMRSync
// mailbox; a watchdog turns the status to 9997 when the module stays silent for 2 seconds.
//
// Threads: the owner (connect, stop, adjust, status), the port's watcher (OnPortEvent), the
// silence watchdog, and a short-lived starter that switches the module's output on after
// Connect, so that the owner never waits for the module.
class CSerialHMR : public CSerialEx {
public:
    // The status codes: 0, the line errors (see StatusOf), the port's failures (see StatusOf)
    // and these of the protocol itself. The numbers are what the status texts and the
    // command line show.
    static constexpr int kSuccess = 0;
    static constexpr int kPortNotFound = 2;
    static constexpr int kFrameError = 8;
    static constexpr int kFrameAndBreak = 24;
    static constexpr int kNotInitialized = 9995;
    static constexpr int kNoData = 9996;
    static constexpr int kTimeout = 9997;

    explicit CSerialHMR(CHMRSync* sync);
    ~CSerialHMR() override;

    // Opens the port ("COM1" or a device path) at 2400 8N1 and starts the stream. A failure
    // becomes the status; its text is the result's message.
    Result Connect(const std::string& port);
    virtual SerialError StartStream();
    virtual void StopStream(int timeoutMs);
    // Stops the stream and all threads and closes the port.
    void Shutdown();
    // Reprograms a module that talks at the port's present rate to 2400 baud. False when a
    // stop of the stream cut it short.
    bool AdjustBaudRate();

    int GetStatusCode() const { return m_status; }
    // The status is a plain value that the owner, the event thread and the watchdog write;
    // the last writer wins.
    void SetStatus(int code) { m_status = code; }
    QString GetStatusText() const;
    static QString StatusText(int code);
    // The status of a failure of the port: 2 for a port that does not exist (it has a text of
    // its own), 5 for one in use, 1167 for a device gone away, 1460 for a time-out and so on;
    // the numbers the compass has always shown for them.
    static int StatusOf(SerialError error);
    // The status of line errors: the sum of 1 (input overflow), 2 (overrun), 4 (parity),
    // 8 (framing) and 16 (break), so 8 and 24 are the framing errors of a wrong baud rate.
    static int StatusOf(const LineErrors& errors);

    void OnPortEvent(PortEvents events, LineErrors errors) override;
    void OnWatcherFailed(SerialError error) override;

    // The headings of the complete lines in one read: each line runs from a line feed to the
    // next carriage return; only a decimal number from 0 to 360 at its start counts.
    static std::vector<double> ParseHeadings(const char* data, std::size_t size);

    // Sleeps, but returns false at once when the stream is being stopped.
    bool Pause(int ms);
    // Makes every Pause return false from now on (until the stream starts again).
    void Interrupt();

private:
    bool Interrupted();
    void Watchdog();
    void RunStarter();
    bool WaitForSilence();
    bool WaitForData();
    bool WaitForTimeoutStatus(); // false when interrupted
    SerialError Send(const char* command);
    void NoteDataReceived();

    std::atomic<int> m_status{kNotInitialized};
    CHMRSync* m_sync;
    WorkerThread m_watchdog;
    WorkerThread m_starter;
    std::mutex m_writeLock; // commands from different threads must not interleave

    std::mutex m_lock; // guards the flags below
    std::condition_variable m_wake;
    bool m_dataReceived = false; // the data-received event, consumed by the watchdog
    bool m_watchdogStop = false;
    bool m_interrupted = false;
};
