/*
 * Runs a watcher thread over the open port. StartWatcher launches Watch, which loops on
 * WaitForEvent, takes the events and the line errors since the last pass, and hands any events to
 * OnPortEvent on the watcher's thread. StopWatcher sets the stop flag and interrupts the wait so
 * the loop can see it. ClosePort stops the watcher before the base class closes the port, so no
 * wait runs on a closed descriptor.
 */
#include "compass/SerialEx.h"

CSerialEx::CSerialEx() = default;

CSerialEx::~CSerialEx() {
    CSerialEx::ClosePort();
}

SerialError CSerialEx::ClosePort() {
    StopWatcher(kWaitForever);
    return CSerial::ClosePort();
}

SerialError CSerialEx::StartWatcher() {
    if (!IsOpen())
        return SerialError::NotOpen;
    if (m_watcher.Exists())
        return SerialError::None;
    m_stop = 0;
    if (!m_watcher.Start([this] { Watch(); }))
        return SerialError::Failed;
    return SerialError::None;
}

SerialError CSerialEx::StopWatcher(int timeoutMs) {
    if (!m_watcher.Exists())
        return SerialError::None;
    m_stop = 1;
    // The watcher waits without a time limit, so without this wake it would never look at the stop
    // flag again.
    InterruptWait();
    if (!m_watcher.Join(timeoutMs))
        return SerialError::TimedOut;
    // Cleared only after a successful join; on a time-out the flag stays set so the running loop
    // still ends.
    m_stop = 0;
    return SerialError::None;
}

void CSerialEx::OnWatcherFailed(SerialError) {}

void CSerialEx::Watch() {
    while (!m_stop) {
        const SerialError error = WaitForEvent(kWaitForever);
        if (error != SerialError::None) {
            // The device went away (an adapter unplugged) or the port failed: no more events
            // will come; the compass notices the silence.
            OnWatcherFailed(error);
            return;
        }
        // An interrupted wait returns None with no events, so the stop is checked before taking
        // events.
        if (m_stop)
            return;
        const PortEvents events = TakeEvents();
        const LineErrors errors = TakeLineErrors();
        if (events.Any())
            OnPortEvent(events, errors);
    }
}
