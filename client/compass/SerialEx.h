#pragma once

#include "compass/Serial.h"
#include "compass/WorkerThread.h"

#include <atomic>

// A serial port with a watcher thread: the thread blocks until the port reports an event and
// hands each one to OnPortEvent, on the watcher's own thread. The port is always opened in
// overlapped mode, so that re-applying the event mask can complete the watcher's wait.
class CSerialEx : public CSerial {
public:
    CSerialEx();
    // Stops the watcher and closes the port. A deriving class must stop the watcher in its own
    // destructor already, since the watcher calls its OnPortEvent.
    ~CSerialEx() override;

    // Opens in overlapped mode; the last argument starts the watcher at once.
    std::uint32_t OpenPort(const std::string& device, std::uint32_t inQueue = 0,
                           std::uint32_t outQueue = 0, bool startWatcher = false) override;
    std::uint32_t ClosePort() override;

    virtual std::uint32_t StartWatcher();
    // Asks the watcher to end and waits up to the timeout. When it has not ended by then it
    // keeps its stop request and is joined by the next stop or the close.
    virtual std::uint32_t StopWatcher(std::uint32_t timeoutMs = kInfinite);
    virtual void OnPortEvent(std::uint32_t events, std::uint32_t errors) = 0;

    bool IsWatching() const { return m_watcher.Exists(); }

protected:
    // True once a stop of the watcher was asked for: long work in OnPortEvent ends early.
    bool WatcherStopping() const { return m_stop.load() != 0; }

private:
    void Watch();

    std::atomic<int> m_stop{0};
    WorkerThread m_watcher;
};
