#include "compass/SerialHMR.h"

#include "framework/Logger.h"
#include "framework/Ticks.h"

#include <QStringList>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
constexpr int kCommandTimeoutMs = 1000; // a module that does not take a command
constexpr int kReadChunk = 100;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The heading of a line [begin, end): the text before the first comma (the module sends
// heading, pitch and roll), which must be one decimal number between blanks and nothing else;
// NaN otherwise. "7abc" or "0x1A" is noise, not a heading of 7 or 0.
double HeadingField(const char* begin, const char* end) {
    if (const void* comma = std::memchr(begin, ',', end - begin))
        end = static_cast<const char*>(comma);
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    double value = std::nan("");
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec != std::errc() || r.ptr == begin || r.ptr != end)
        return std::nan("");
    return value;
}
} // namespace

CSerialHMR::CSerialHMR(CHMRSync* sync) : m_sync(sync) {}

CSerialHMR::~CSerialHMR() {
    Shutdown();
}

Result CSerialHMR::Connect(const std::string& port) {
    SerialError error = OpenPort(port);
    if (error == SerialError::None)
        error = Configure(2400, 8, NoParity, OneStopBit);
    if (error == SerialError::None)
        error = SetEventMask({.received = true, .lineError = true});
    if (error == SerialError::None)
        error = SetReadMode(ReadNonBlocking);
    if (error == SerialError::None) {
        SetStatus(kNoData);
        error = StartStream();
    }
    if (error == SerialError::None)
        return Result::Success();
    SetStatus(StatusOf(error));
    return Result::Failure(GetStatusText());
}

SerialError CSerialHMR::StartStream() {
    const SerialError error = StartWatcher();
    if (error != SerialError::None)
        return error;
    if (m_starter.Exists()) { // a start still under way gives way to this one
        Interrupt();
        m_starter.Join(kWaitForever);
    }
    {
        std::lock_guard lock(m_lock);
        m_watchdogStop = false;
        m_interrupted = false;
        m_dataReceived = false;
    }
    if (!m_watchdog.Exists())
        m_watchdog.Start([this] { Watchdog(); });
    // Switching the module's output on takes seconds of listening: that runs on a thread of
    // its own, and a command it cannot send shows in the status.
    m_starter.Start([this] { RunStarter(); });
    return SerialError::None;
}

void CSerialHMR::RunStarter() {
    if (!WaitForSilence() && Interrupted())
        return; // the stream is being stopped: switch nothing on
    const SerialError error = Send("*U\r\n");
    if (error != SerialError::None) {
        SetStatus(StatusOf(error));
        return;
    }
    WaitForData();
}

void CSerialHMR::StopStream(int timeoutMs) {
    Interrupt();
    m_starter.Join(kWaitForever); // it only pauses or sends: it ends at once
    if (IsOpen())
        Send("*S\r\n");
    StopWatcher(timeoutMs);
    {
        std::lock_guard lock(m_lock);
        m_watchdogStop = true;
        m_wake.notify_all();
    }
    m_watchdog.Join(timeoutMs);
}

void CSerialHMR::Shutdown() {
    StopStream(kWaitForever);
    ClosePort();
}

bool CSerialHMR::AdjustBaudRate() {
    // Every pause gives way to a stop of the stream: the adjustment is then abandoned.
    WaitForSilence();
    if (!WaitForTimeoutStatus())
        return false;
    Send("#BAU=2400\r\n");
    if (!Pause(200))
        return false;
    Send("*R\r\n");
    if (!Pause(200))
        return false;
    Configure(2400, 8, NoParity, OneStopBit);
    WaitForSilence();
    if (!WaitForTimeoutStatus())
        return false;
    Send("*U\r\n");
    if (!Pause(200))
        return false;
    Send("*R\r\n");
    return true;
}

bool CSerialHMR::WaitForTimeoutStatus() {
    for (int i = 0; i < 19 && m_status != kTimeout; ++i) {
        if (!Pause(100))
            return false;
    }
    return true;
}

bool CSerialHMR::WaitForSilence() {
    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (!Pause(500))
            return false;
        if (m_sync->GetReading().arrival == 0)
            return true;
        if (attempt == 2) {
            Send("*S\r\n");
            m_sync->SetReading(0.0, 0);
        }
    }
    return false;
}

bool CSerialHMR::WaitForData() {
    for (int attempt = 1; attempt <= 4; ++attempt) {
        if (!Pause(500))
            return false;
        if (m_sync->GetReading().arrival != 0)
            return true;
        if (attempt == 2)
            Send("*S\r\n");
    }
    return false;
}

void CSerialHMR::Watchdog() {
    std::unique_lock lock(m_lock);
    while (!m_watchdogStop) {
        const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(2000),
                                           [this] { return m_dataReceived || m_watchdogStop; });
        if (m_watchdogStop)
            return;
        if (!woken)
            SetStatus(kTimeout);
        m_dataReceived = false;
    }
}

void CSerialHMR::OnPortEvent(PortEvents events, LineErrors errors) {
    if (errors.Any()) {
        const int status = StatusOf(errors);
        SetStatus(status);
        m_sync->SetStatus(status);
        return;
    }
    if (!events.received)
        return;
    NoteDataReceived();
    char buffer[kReadChunk];
    std::size_t count = 0;
    do {
        // Let a few lines gather, so that a line and its ending arrive in one read.
        if (!Pause(200) || WatcherStopping())
            return;
        count = 0;
        if (ReadBytes(buffer, kReadChunk, &count) != SerialError::None)
            return;
        if (count > 0)
            NoteDataReceived(); // a long run of reads is no silence

        for (double heading : ParseHeadings(buffer, count)) {
            SetStatus(kSuccess);
            m_sync->SetStatus(kSuccess);
            const std::uint32_t now = TickCount();
            m_sync->SetReading(heading, now != 0 ? now : 1); // 0 means "no heading"
        }
    } while (count == kReadChunk);
}

void CSerialHMR::OnWatcherFailed(SerialError error) {
    // Logged under the port layer's name, as it always was.
    LogReport("CSerialEx", CLogger::Warn,
              QStringLiteral("Serial port watcher ended with error %1").arg(StatusOf(error)));
}

std::vector<double> CSerialHMR::ParseHeadings(const char* data, std::size_t size) {
    std::vector<double> headings;
    const char* end = data + size;
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
    while (lf) {
        const char* cr = static_cast<const char*>(std::memchr(lf, '\r', end - lf));
        const char* next = lf + 1;
        if (cr) {
            // A heading is an angle: north (0) is one, a value beyond 360 is noise.
            const double value = HeadingField(lf, cr);
            if (value >= 0.0 && value <= 360.0)
                headings.push_back(value);
            next = cr;
        }
        lf = static_cast<const char*>(std::memchr(next, '\n', end - next));
    }
    return headings;
}

bool CSerialHMR::Pause(int ms) {
    std::unique_lock lock(m_lock);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_interrupted; });
}

bool CSerialHMR::Interrupted() {
    std::lock_guard lock(m_lock);
    return m_interrupted;
}

void CSerialHMR::Interrupt() {
    std::lock_guard lock(m_lock);
    m_interrupted = true;
    m_wake.notify_all();
}

SerialError CSerialHMR::Send(const char* command) {
    std::lock_guard lock(m_writeLock);
    return WriteText(command, nullptr, kCommandTimeoutMs);
}

void CSerialHMR::NoteDataReceived() {
    std::lock_guard lock(m_lock);
    m_dataReceived = true;
    m_wake.notify_all();
}

QString CSerialHMR::GetStatusText() const {
    return StatusText(m_status);
}

namespace {
// What the numbers of the port's failures (see StatusOf) mean to the user.
const char* PortFailureWords(int code) {
    switch (code) {
    case 5:
        return "port in use by another program";
    case 6:
        return "port not open";
    case 31:
        return "port failed";
    case 1167:
        return "device disconnected";
    case 1247:
        return "port already open";
    case 1460:
        return "timed out";
    case static_cast<int>(0x80070057u):
        return "setting refused by the port";
    default:
        return nullptr;
    }
}

// The line errors that a sum of their flags (see StatusOf) stands for, in words; empty when
// the code is no such sum.
QString LineErrorWords(int code) {
    static const struct {
        int flag;
        const char* words;
    } flags[] = {{1, "input overflow"},
                 {2, "overrun"},
                 {4, "parity error"},
                 {8, "framing error"},
                 {16, "break"}};
    if (code <= 0 || code > 31)
        return {};
    QStringList words;
    for (const auto& f : flags)
        if (code & f.flag)
            words << QString::fromLatin1(f.words);
    return words.join(QStringLiteral(", "));
}
} // namespace

QString CSerialHMR::StatusText(int code) {
    switch (code) {
    case kSuccess:
        return QStringLiteral("Success");
    case kPortNotFound:
        return QStringLiteral("Invalid COM Port or Port In-Use(2)");
    case kFrameError:
        return QStringLiteral("Frame Error - Check Baud Rate(8)");
    case kFrameAndBreak:
        return QStringLiteral("COM Port Error - Check Baud Rate(24)");
    case kNotInitialized:
        return QStringLiteral("Not Initialized");
    case kNoData:
        return QStringLiteral("No Data");
    case kTimeout:
        return QStringLiteral("Timeout on Recv Data");
    default:
        break;
    }
    // The number stays for a service call; the words say what happened.
    QString words;
    if (const char* failure = PortFailureWords(code))
        words = QString::fromLatin1(failure);
    else
        words = LineErrorWords(code);
    if (words.isEmpty())
        return QString::asprintf("Compass Error: %ld", static_cast<long>(code));
    return QStringLiteral("Compass Error: %1 (%2)").arg(words).arg(code);
}

int CSerialHMR::StatusOf(SerialError error) {
    switch (error) {
    case SerialError::None:
        return kSuccess;
    case SerialError::NotFound:
        return kPortNotFound;
    case SerialError::InUse:
        return 5;
    case SerialError::NotOpen:
        return 6;
    case SerialError::AlreadyOpen:
        return 1247;
    case SerialError::InvalidArgument:
        return static_cast<int>(0x80070057u);
    case SerialError::TimedOut:
        return 1460;
    case SerialError::Disconnected:
        return 1167;
    case SerialError::Failed:
        break;
    }
    return 31;
}

int CSerialHMR::StatusOf(const LineErrors& errors) {
    return (errors.inputOverflow ? 1 : 0) | (errors.overrun ? 2 : 0) | (errors.parity ? 4 : 0) |
           (errors.framing ? 8 : 0) | (errors.brk ? 16 : 0);
}
