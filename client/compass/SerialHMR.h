#pragma once

#include "compass/HMRSync.h"
#include "compass/SerialEx.h"
#include "compass/WorkerThread.h"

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
    // Status codes besides the port layer's own.
    static constexpr int kSuccess = 0;
    static constexpr int kFrameError = 8;
    static constexpr int kFrameAndBreak = 24;
    static constexpr int kNotInitialized = 9995;
    static constexpr int kNoData = 9996;
    static constexpr int kTimeout = 9997;

    explicit CSerialHMR(CHMRSync* sync);
    ~CSerialHMR() override;

    // Opens the port ("COM1" or a device path) at 2400 8N1 and starts the stream. Returns 0
    // or the port's error code, which also becomes the status.
    std::uint32_t Connect(const std::string& port);
    virtual std::uint32_t StartStream();
    virtual std::uint32_t StopStream(std::uint32_t timeoutMs);
    // Stops the stream and all threads and closes the port.
    void Shutdown();
    // Reprograms a module that talks at the port's present rate to 2400 baud. Returns 0.
    std::uint32_t AdjustBaudRate();

    int GetStatusCode() const { return m_status; }
    // The status is a plain value that the owner, the event thread and the watchdog write;
    // the last writer wins.
    void SetStatus(int code) { m_status = code; }
    QString GetStatusText() const;
    static QString StatusText(int code);

    void OnPortEvent(std::uint32_t events, std::uint32_t errors) override;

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
    std::uint32_t Send(const char* command);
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
