#pragma once

#include "compass/Serial.h"
#include "compass/WorkerThread.h"

#include <atomic>

// A serial port with a watcher thread: the thread waits until the port reports an event of
// the mask and hands each one, with the line errors since the last one, to OnPortEvent, on
// the watcher's own thread.
class CSerialEx : public CSerial {
public:
    CSerialEx();
    // Stops the watcher and closes the port. A deriving class must stop the watcher in its own
    // destructor already, since the watcher calls its OnPortEvent.
    ~CSerialEx() override;

    // Stops the watcher (without a time limit) and closes the port.
    SerialError ClosePort() override;

    SerialError StartWatcher();
    // Asks the watcher to end and waits up to the time limit (TimedOut when it has not ended
    // by then: it keeps its stop request and is joined by the next stop or the close).
    SerialError StopWatcher(int timeoutMs = kWaitForever);
    virtual void OnPortEvent(PortEvents events, LineErrors errors) = 0;
    // The port failed under the watcher (a device unplugged): it has ended and no more events
    // will come.
    virtual void OnWatcherFailed(SerialError error);

    bool IsWatching() const { return m_watcher.Exists(); }

protected:
    // True once a stop of the watcher was asked for: long work in OnPortEvent ends early.
    bool WatcherStopping() const { return m_stop.load() != 0; }

private:
    void Watch();

    std::atomic<int> m_stop{0};
    WorkerThread m_watcher;
};
