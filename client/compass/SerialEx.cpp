#include "compass/SerialEx.h"

#include "framework/Logger.h"

CSerialEx::CSerialEx() = default;

CSerialEx::~CSerialEx() {
    CSerialEx::ClosePort();
}

std::uint32_t CSerialEx::OpenPort(const std::string& device, std::uint32_t inQueue,
                                  std::uint32_t outQueue, bool startWatcher) {
    const std::uint32_t code = CSerial::OpenPort(device, inQueue, outQueue, true);
    if (code != SerialError::Success || !startWatcher)
        return code;
    return StartWatcher();
}

std::uint32_t CSerialEx::ClosePort() {
    StopWatcher(kInfinite);
    return CSerial::ClosePort();
}

std::uint32_t CSerialEx::StartWatcher() {
    if (!IsOpen())
        return SetError(SerialError::InvalidHandle);
    if (m_watcher.Exists())
        return SetError(SerialError::Success);
    m_stop = 0;
    if (!m_watcher.Start([this] { Watch(); }))
        return SetError(SerialError::GenFailure);
    return SetError(SerialError::Success);
}

std::uint32_t CSerialEx::StopWatcher(std::uint32_t timeoutMs) {
    if (!m_watcher.Exists())
        return SerialError::Success;
    m_stop = 1;
    SetEventBits(QueryEventBits()); // completes the watcher's wait
    if (!m_watcher.Join(timeoutMs))
        return SetError(SerialError::Timeout);
    m_stop = 0;
    return SerialError::Success;
}

void CSerialEx::Watch() {
    while (!m_stop) {
        const std::uint32_t code = WaitForEvent(nullptr, kInfinite);
        if (code != SerialError::Success) {
            // The device went away (an adapter unplugged) or the port failed: no more events
            // will come; the compass notices the silence.
            LogReport("CSerialEx", CLogger::Warn,
                      QStringLiteral("Serial port watcher ended with error %1").arg(code));
            return;
        }
        if (m_stop)
            return;
        const std::uint32_t events = TakeEventBits();
        const std::uint32_t errors = TakeLineErrors();
        if (events != 0)
            OnPortEvent(events, errors);
    }
}
